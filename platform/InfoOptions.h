#pragma once
// --version and --help of a desktop program, answered before the program makes its
// application object, so that neither needs a display.

namespace platform {

// When the arguments ask for the version or the help, prints it on standard output and returns
// the exit status (0, or 1 when standard output cannot be written); otherwise returns -1 and
// the program starts as usual. `help` is the whole text of --help.
int AnswerInfoOption(int argc, char** argv, const char* program, const char* help);

}  // namespace platform
