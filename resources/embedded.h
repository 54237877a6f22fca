// Files compiled into the executable.
#pragma once

#include <cstddef>

extern const unsigned char kSkinBytes[];
extern const std::size_t kSkinSize;
extern const unsigned char kIconBytes[];
extern const std::size_t kIconSize;
