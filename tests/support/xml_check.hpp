// A strict XML reading (expat, well-formedness only): what the pictures and
// the album page must pass, since an SVG renderer and an XML tool refuse a
// document that fails it.
#pragma once

#include <expat.h>

#include <optional>
#include <string>
#include <string_view>

namespace kyrtest {

// The first fault, with its line and column; nothing when the document reads.
inline std::optional<std::string> xmlFault(std::string_view document) {
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr) return "no XML parser";
    std::optional<std::string> fault;
    if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_ERROR) {
        fault = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                std::to_string(XML_GetCurrentColumnNumber(parser) + 1);
    }
    XML_ParserFree(parser);
    return fault;
}

}  // namespace kyrtest
