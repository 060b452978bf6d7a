# Corrects the description that the framework's LV2 helper has just generated in BUNDLE for the
# plug-in URI, where it says something untrue or incomplete:
# - the plug-in is typed only lv2:Plugin, so hosts file it under no class: it is a compressor;
# - it states no licence: LICENSE is the package's;
# - the maintainer and the release are properties of a doap:Project, which a plug-in is not: they
#   go to the project the plug-in is part of (lv2:project), where hosts look for the author too;
# - the maintainer's empty mailbox, "foaf:mbox <>", names the description file itself: MAILBOX is
#   the maker's;
# - the one program has no name, so hosts list a preset without one: none is shipped (the
#   plug-in's state holds its one setting);
# - the editor lists the options interface (extension data, listed as such too) as a feature, and
#   the no-user-resize feature as extension data (the editor answers for it at run time anyway).
function(zarv_cut_block text property out_text out_block)
    string(REGEX MATCH "\t${property} \\[\n[^]]*\t\\] ;\n" block "${text}")
    if(block STREQUAL "")
        message(FATAL_ERROR "FixLV2Description: no ${property} in ${BUNDLE}/dsp.ttl")
    endif()
    string(REPLACE "${block}" "" text "${text}")
    set(${out_text} "${text}" PARENT_SCOPE)
    set(${out_block} "${block}" PARENT_SCOPE)
endfunction()

file(READ "${BUNDLE}/dsp.ttl" ttl)
set(project "<${URI}:project>")
string(FIND "${ttl}" "${project}\n" fixed)
if(fixed EQUAL -1)
    zarv_cut_block("${ttl}" "doap:maintainer" ttl maintainer)
    zarv_cut_block("${ttl}" "doap:release" ttl release)
    string(REPLACE "\t\tfoaf:mbox <> ;\n" "\t\tfoaf:mbox <${MAILBOX}> ;\n" maintainer "${maintainer}")
    string(REGEX MATCH "\tdoap:name \"[^\"]*\" ;\n" name "${ttl}")
    string(REPLACE "\ta lv2:Plugin ;\n"
                   "\ta lv2:CompressorPlugin ;\n\tlv2:project ${project} ;\n\tdoap:license <${LICENSE}> ;\n"
                   ttl "${ttl}")
    string(REGEX REPLACE " ;\n$" " .\n" release "${release}")
    string(APPEND ttl "\n${project}\n\ta doap:Project ;\n${name}${maintainer}${release}")
    file(WRITE "${BUNDLE}/dsp.ttl" "${ttl}")
endif()

file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REGEX REPLACE "\n<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n[^\n]*\n[^\n]*\n[^\n]*\n" "" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

file(READ "${BUNDLE}/ui.ttl" ui)
string(REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
string(REPLACE "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n"
               "\tlv2:optionalFeature\n\t\tui:resize ,\n" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
