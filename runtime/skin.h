// The skin engine. A skin file is a Qt style sheet for the whole window with one declared
// colour, on a line of its own anywhere in the file:
//     /* @skin-colour: #RRGGBB; */
// The declaration sits in a comment, so the whole file is a valid style sheet.
// The colour is what the program paints the window, its labels, radio buttons and check box
// with; the style sheet draws the rest.
#pragma once

#include "runtime/text/text.h"

namespace runtime {

// Loads the skin file and applies its style sheet; false when it cannot be read. A file
// without a colour line keeps the default colour.
bool loadSkin(const Text& fileName);

// The colour of the skin loaded last, as 0xRRGGBB (a light grey before any skin).
int skinColor();

}  // namespace runtime
