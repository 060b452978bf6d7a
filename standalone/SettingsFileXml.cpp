/*
 * Turns XML text into a juce::XmlElement tree by way of libxml2's streaming reader, so that no
 * step recurses with the depth of the document. parseBoundedXml opens the reader over the caller's
 * memory, then hands each node in document order to a TreeBuilder, which grows the tree and keeps
 * the path of open elements. A document is refused in two ways: the builder turns a node down at
 * once, or the parser's error, kept by the handler, is looked at when reading ends. Both give a
 * null pointer and a reason worded to follow the name of what was read.
 */
#include "SettingsFileXml.h"

#include <libxml/xmlreader.h>

#include <limits>
#include <vector>

namespace standalone
{
namespace
{
struct FreeReader
{
    void operator() (xmlTextReaderPtr reader) const { xmlFreeTextReader (reader); }
};

// Copies the text, so the result outlives the reader's own buffer, which is good only until the
// reader moves on. A null pointer gives an empty string.
juce::String textOf (const xmlChar* text)
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (text));
}

/** Keeps the parser's first error, with its line, in the string given. */
void keepFirstError (void* firstError, const char* message, xmlParserSeverities severity,
                     xmlTextReaderLocatorPtr where)
{
    auto& error = *static_cast<juce::String*> (firstError);
    // Warnings are passed over because parseBoundedXml refuses a document for whatever is kept
    // here, even when reading reached the end.
    if (error.isEmpty() && severity != XML_PARSER_SEVERITY_WARNING &&
        severity != XML_PARSER_SEVERITY_VALIDITY_WARNING)
        error = "line " + juce::String (xmlTextReaderLocatorLineNumber (where)) + ": " +
                juce::String::fromUTF8 (message).trim();
}

void ignoreMessage (void*, const char*, ...) {}

/** While it lives, the library's messages that no reader's handler catches (of the text's encoding)
    are not printed: the reader's own error says what is wrong. */
class QuietLibrary
{
public:
    QuietLibrary() : previous (xmlGenericError), previousContext (xmlGenericErrorContext)
    {
        // A null handler would bring back the library's default, which prints, so a function that
        // does nothing is set instead. The handler and context before it were taken in the
        // initialiser list, ahead of this call.
        xmlSetGenericErrorFunc (nullptr, ignoreMessage);
    }
    ~QuietLibrary() { xmlSetGenericErrorFunc (previousContext, previous); }

    // A copy would put the previous handler back a second time, perhaps over one set since.
    QuietLibrary (const QuietLibrary&) = delete;
    QuietLibrary& operator= (const QuietLibrary&) = delete;

private:
    xmlGenericErrorFunc previous;
    void* previousContext;
};

/** Builds the framework's element tree from the reader's stream of nodes, one level at a time. */
class TreeBuilder
{
public:
    TreeBuilder (xmlTextReaderPtr readerToUse, int maxDepthToTake)
        : reader (readerToUse), maxDepth (maxDepthToTake)
    {
    }

    /** Takes the node the reader is at; false, with the reason, when the document is refused. */
    bool take (juce::String& fault)
    {
        switch (xmlTextReaderNodeType (reader))
        {
        // Entities are not expanded, so a reference to a declared one arrives as a node of its
        // own; built-in ones such as &amp; arrive as plain text.
        case XML_READER_TYPE_DOCUMENT_TYPE:
        case XML_READER_TYPE_ENTITY_REFERENCE:
            fault = "holds an XML declaration that the framework does not write";
            return false;
        case XML_READER_TYPE_ELEMENT:
            return openElement (fault);
        case XML_READER_TYPE_END_ELEMENT:
            // The reader gives an end node only for an element that was not written as empty, and
            // openElement pushes only those, so each pop matches one push.
            open.pop_back();
            return true;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
            // Character data stands only inside an element in a well-formed document, so there is
            // an open element to take it.
            open.back()->addTextElement (textOf (xmlTextReaderConstValue (reader)));
            return true;
        default: // comments, processing instructions and the white space between elements
            return true;
        }
    }

    // Owns the whole tree; the pointers in `open` lead into it. It is still null if no element was
    // reached.
    std::unique_ptr<juce::XmlElement> root;

private:
    bool openElement (juce::String& fault)
    {
        // `open` holds the ancestors of the new element. With maxDepth 2 the root sees 0 and its
        // child 1, and both pass; a grandchild sees 2 and is refused, even if it is empty.
        if ((int) open.size() >= maxDepth)
        {
            fault = "nests its elements deeper than " + juce::String (maxDepth) + " levels";
            return false;
        }
        const auto name = textOf (xmlTextReaderConstName (reader));
        // Checked before the element is made, as the framework's element expects a valid name from
        // its caller.
        if (! juce::XmlElement::isValidXmlName (name))
            return refuseName (name, fault);

        // Only the root finds `open` empty: a second top-level element is a parser error and does
        // not get here.
        auto* element = open.empty() ? (root = std::make_unique<juce::XmlElement> (name)).get()
                                     : open.back()->createNewChildElement (name);
        while (xmlTextReaderMoveToNextAttribute (reader) == 1)
        {
            const auto attribute = textOf (xmlTextReaderConstName (reader));
            if (! juce::XmlElement::isValidXmlName (attribute))
                return refuseName (attribute, fault);
            element->setAttribute (attribute, textOf (xmlTextReaderConstValue (reader)));
        }
        // The attribute loop leaves the reader on the last attribute, where the question about
        // emptiness is answered with 0. Without this step <a x="1"/> would be pushed and, having
        // no end node, never popped, so its later siblings would become its children.
        xmlTextReaderMoveToElement (reader);
        if (xmlTextReaderIsEmptyElement (reader) == 0)
            open.push_back (element);
        return true;
    }

    static bool refuseName (const juce::String& name, juce::String& fault)
    {
        // Cut to 40 characters, so that a huge name does not fill the message.
        fault = "holds a name the framework cannot read, \"" + name.substring (0, 40) + "\"";
        return false;
    }

    xmlTextReaderPtr reader;
    const int maxDepth;
    // The path from the root to the innermost open element; not owned.
    std::vector<juce::XmlElement*> open;
};
} // namespace

std::unique_ptr<juce::XmlElement> parseBoundedXml (const char* text, size_t size, int maxDepth,
                                                   juce::String& fault)
{
    // The reader takes its size as an int, so a larger one would be cut by the cast below.
    if (size > (size_t) std::numeric_limits<int>::max())
    {
        fault = "is too large to read";
        return nullptr;
    }

    // Nothing is fetched or expanded: no network, no entities, no document type loaded.
    const std::unique_ptr<xmlTextReader, FreeReader> reader (
        xmlReaderForMemory (text, (int) size, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOCDATA));
    if (reader == nullptr)
    {
        fault = "cannot be read as XML";
        return nullptr;
    }
    juce::String parserError;
    // The handler is given a pointer to parserError, so that string has to stay in place for as
    // long as nodes are read.
    xmlTextReaderSetErrorHandler (reader.get(), keepFirstError, &parserError);

    const QuietLibrary quiet;
    TreeBuilder builder (reader.get(), maxDepth);
    int step = 0;
    // The reader answers 1 for a node, 0 at the end of the document and -1 on an error. A refusal
    // by the builder leaves at once with its own fault, and the part of the tree built so far goes
    // with the builder.
    while ((step = xmlTextReaderRead (reader.get())) == 1)
        if (! builder.take (fault))
            return nullptr;

    // Each test catches its own case: reading broke off, an error was reported though reading went
    // on to the end, or no element was found.
    if (step != 0 || parserError.isNotEmpty() || builder.root == nullptr)
    {
        fault = "is not a well-formed XML document" +
                (parserError.isNotEmpty() ? " (" + parserError + ")" : juce::String());
        return nullptr;
    }
    // `root` is a member, not a local variable, so it is not moved on return unless told to be.
    return std::move (builder.root);
}
} // namespace standalone
