#include "runtime/window.h"
#include "ui/startup.h"

// The program takes no command-line arguments; the toolkit gets its name alone.
int main() {
    runtime::initApplication("tobrik_compare");
    return ui::programStart();
}
