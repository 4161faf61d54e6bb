#include "kyrformats/tool_command_line.hpp"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "kyr/target_clock.hpp"
#include "kyr/version.hpp"

namespace kyrformats {

ToolCommandLine::ToolCommandLine(const ToolMessages& tool) : tool_(tool), app_("", std::string(tool.program())) {
    app_.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // Help and version answer as soon as they are read; CLI11 checks most
    // values and reports unknown options only after the last word.
    app_.set_help_flag();
    app_.add_flag_callback("-h,--help", [] { throw CLI::CallForHelp(); }, "Show the usage")->trigger_on_parse();
    app_.set_version_flag("--version", kyr::versionLine(tool.program()))->trigger_on_parse();
    app_.add_option("files", files_, "Input and output files");
}

namespace {

// A whole decimal number in [min, max], or nothing.
std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

// The words as CLI11 takes them, last first. "--name=" becomes "--name" and
// an empty word when the option takes a value: CLI11 would take the next
// word as the value.
std::vector<std::string> wordsForCli(const CLI::App& app, int argc, const char* const* argv) {
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--") optionsEnded = true;
        if (!optionsEnded && word.size() > 3 && word.starts_with("--") && word.find('=') == word.size() - 1) {
            word.pop_back();
            const CLI::Option* option = app.get_option_no_throw(word);
            if (option != nullptr && option->get_items_expected_min() > 0) {
                words.push_back(word);
                words.emplace_back();
                continue;
            }
            word.push_back('=');
        }
        words.push_back(std::move(word));
    }
    std::reverse(words.begin(), words.end());
    return words;
}

}  // namespace

std::optional<int> ToolCommandLine::read(int argc, const char* const* argv) {
    try {
        app_.parse(wordsForCli(app_, argc, argv));
        return std::nullopt;
    } catch (const CLI::CallForHelp&) {
        std::cout << tool_.usage();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what();
        return 0;
    } catch (const CLI::ExtrasError& e) {
        // Every word that is not an option is a file, so what is left over is options.
        const std::vector<std::string> unknown = app_.remaining();
        if (unknown.empty()) return tool_.usageError(e.what());
        const std::string& word = unknown.front();
        return tool_.usageError("unknown option " + word.substr(0, word.find('=')));
    } catch (const CLI::ArgumentMismatch& e) {
        // An option that takes a value, as the last word.
        const std::string last = argc > 1 ? argv[argc - 1] : "";
        const CLI::Option* option = last.starts_with('-') ? app_.get_option_no_throw(last) : nullptr;
        if (option != nullptr && option->get_items_expected_min() > 0) return tool_.usageError(last + " needs a value");
        return tool_.usageError(e.what());
    } catch (const CLI::ParseError& e) {
        return tool_.usageError(e.what());
    }
}

CLI::Validator wholeNumber(std::int64_t min, std::int64_t max, const std::string& what) {
    return CLI::Validator(
        [min, max, what](std::string& text) -> std::string {
            const auto value = parseInteger(text, min, max);
            if (!value) return what + ", not \"" + text + "\"";
            text = std::to_string(*value);
            return {};
        },
        "INT in [" + std::to_string(min) + " - " + std::to_string(max) + "]");
}

CLI::Validator targetClockText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (kyr::TargetClock::read(text)) return {};
            return "the clock must be " + kyr::targetClockRange() + ", not \"" + text + "\"";
        },
        "INT in [" + std::to_string(kyr::TargetClock::MIN_HZ) + " - " + std::to_string(kyr::TargetClock::MAX_HZ) + "]");
}

}  // namespace kyrformats
