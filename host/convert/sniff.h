// Recognising files that are not WordPerfect 4.x documents by their first bytes. Anything
// else, plain ASCII text included, is read as a WordPerfect 4.x document.
#ifndef WP4CONV_SNIFF_H
#define WP4CONV_SNIFF_H

#include <string_view>

namespace wp4conv {

// Why the document is refused, or "" when it is to be read.
std::string_view RefusalReason(std::string_view head);

}  // namespace wp4conv

#endif
