/*
 * Checks ProcessConsole::awaitLine with std::cin pointed at a string buffer. At end of input it
 * returns at once, even when called twice; otherwise it takes exactly one line and leaves the next
 * in cin. Each test puts cin's buffer back afterwards.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "kyrpak/console.hpp"

// The wait after a "*" report must not hang when standard input has ended.
TEST(ProcessConsole, AwaitLineReturnsAtEndOfInput) {
    std::istringstream empty;
    std::streambuf* saved = std::cin.rdbuf(empty.rdbuf());
    kyrpak::ProcessConsole console;
    console.awaitLine();
    console.awaitLine();
    std::cin.rdbuf(saved);
    std::cin.clear();
    SUCCEED();
}

TEST(ProcessConsole, AwaitLineTakesOneLine) {
    std::istringstream input("first\nsecond\n");
    std::streambuf* saved = std::cin.rdbuf(input.rdbuf());
    kyrpak::ProcessConsole console;
    console.awaitLine();
    std::string rest;
    std::getline(std::cin, rest);
    std::cin.rdbuf(saved);
    EXPECT_EQ(rest, "second");
}
