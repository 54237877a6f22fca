#include "runtime/window.h"
#include "ui/startup.h"

int main(int argc, char** argv) {
    runtime::initApplication(argc, argv);
    return programStart();
}
