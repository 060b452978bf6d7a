# Corrects the description that the framework's LV2 helper has just generated in BUNDLE for the
# plug-in URI, where it says something untrue or incomplete:
# - the maintainer's empty mailbox, "foaf:mbox <>", names the description file itself as a mailbox;
# - the maintainer and the release are properties of a doap:Project, which the plug-in is not
#   declared to be;
# - the program property that the generated default preset sets is declared nowhere;
# - the editor lists the options interface (extension data, listed as such too) as a feature, and
#   the no-user-resize feature as extension data (the editor answers for it at run time anyway).
file(READ "${BUNDLE}/dsp.ttl" ttl)

string(REPLACE "\t\tfoaf:mbox <> ;\n" "" ttl "${ttl}")
string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , doap:Project ;\n" ttl "${ttl}")

set(program "<${URI}:Program>")
string(FIND "${ttl}" "${program}\n" declared)
if(declared EQUAL -1)
    string(APPEND ttl
        "\n${program}\n"
        "\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
        "\t<http://www.w3.org/2000/01/rdf-schema#label> \"Program\" ;\n"
        "\t<http://www.w3.org/2000/01/rdf-schema#comment> \"The index of the program a preset selects.\" .\n")
endif()

file(WRITE "${BUNDLE}/dsp.ttl" "${ttl}")

file(READ "${BUNDLE}/ui.ttl" ui)
string(REPLACE "\t\tui:noUserResize ,\n" "" ui "${ui}")
string(REPLACE "\tlv2:optionalFeature\n\t\tui:resize ,\n\t\topts:interface ,\n"
               "\tlv2:optionalFeature\n\t\tui:resize ,\n" ui "${ui}")
file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
