// wp4conv --identify: a survey of files before converting them. One line for each input on
// standard output: what the file is and, for a WordPerfect 4.x document, its size, whether it
// is protected and what it holds; with --json, one JSON object a line for scripts.
#ifndef WP4CONV_IDENTIFY_COMMAND_H
#define WP4CONV_IDENTIFY_COMMAND_H

#include <string>
#include <vector>

#include "batch.h"
#include "convert.h"
#include "module.h"

namespace wp4conv {

// Surveys every input of `options` ("-" standard input; a folder's files as -r finds them, in
// name order; an archive's or a disk image's members after it, in the order they are read,
// deleted files too with --deleted) and returns the exit status: kConverted when every input
// could be read, kRefused when one could not.
Outcome IdentifyFiles(const FilterModule& module, const BatchOptions& options, bool json);

}  // namespace wp4conv

#endif
