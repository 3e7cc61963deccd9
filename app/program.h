#pragma once

namespace velmor {

class Program {
public:
    // The process entry: the UTF-8 locale, the Qt application, the one App,
    // the hand-over to a running instance, then the command line's activation.
    static int Main(int argc, char** argv);
};

} // namespace velmor
