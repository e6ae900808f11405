#pragma once
// The Content-Type of a served file: its leading bytes first, then its name's extension.

#include <string_view>

namespace shell {

// The type that the file signature of data gives, or empty when none matches. Covers common
// image, audio, video, archive, document, executable and font formats, and HTML markup.
std::string_view sniff_content_type(std::string_view data);

// The type by the part of the name after its last "." (the whole name when it has none);
// anything unknown is "text/html".
std::string_view content_type_by_extension(std::string_view name);

// Sniffing (skipped for names ending in ".svg", and ignored when it says "text/plain"), then the
// extension table.
std::string_view content_type_for(std::string_view name, std::string_view data);

}  // namespace shell
