#pragma once

#include <cstdio>
#include <memory>

namespace kestrove {

class TapeDeck;

// What the program has always done at start-up and shutdown that nothing uses any more, kept
// together here so that it stays out of everything else's way.
class Legacy {
public:
    // The tape inserted at start-up when it exists.
    static constexpr char kDefaultTape[] = "d:/electape/starcmmd.uef";

    // Reads "test.cfg", makes "disk.log" and inserts the default tape.
    void StartUp(TapeDeck& tape);
    // Closes "disk.log".
    void ShutDown();

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> discLog_;
};

}  // namespace kestrove
