#pragma once

#include "BatchEngine.h"

#include <optional>
#include <string_view>

// Reads a typed answer to "Overwrite existing file ...?": the word or its
// letter (y, n, a, i, l), in any case, blanks around it ignored. An empty
// line is Yes, the prompt's default. Anything else is no answer.
std::optional<batch::OverwriteAnswer> ParseAnswer(std::string_view text);
