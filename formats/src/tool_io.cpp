#include "kyrformats/tool_io.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>

namespace kyrformats {

namespace fs = std::filesystem;

FileRead readWholeFile(const fs::path& path) {
    FileRead result;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        result.error = "cannot read " + path.string() + ": it is a folder";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.error = "cannot open " + path.string() + ": " + std::strerror(errno);
        return result;
    }
    const auto size = fs::file_size(path, ec);
    if (!ec && size > MAX_INPUT_SIZE) {
        result.error = path.string() + " is too large (" + std::to_string(size) + " bytes)";
        return result;
    }
    result.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        result.error = "cannot read " + path.string() + ": " + std::strerror(errno);
        result.bytes.clear();
    }
    return result;
}

std::string writeWholeFile(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::path temp = path;
    temp += ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return "cannot create " + temp.string() + ": " + std::strerror(errno);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            const std::string reason = std::strerror(errno);
            std::error_code ec;
            fs::remove(temp, ec);
            return "cannot write " + temp.string() + ": " + reason;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return "cannot write " + path.string() + ": " + ec.message();
    }
    return {};
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

fs::path replaceExtension(const fs::path& input, std::string_view extension) {
    fs::path out = input;
    out.replace_extension(fs::path(std::string(extension)));
    return out;
}

std::optional<std::string> ArgumentReader::next(bool& isOption) {
    inlineValue_.reset();
    isOption = false;
    if (done()) return std::nullopt;
    std::string word = args_[index_++];
    if (!optionsEnded_ && word == "--") {
        optionsEnded_ = true;
        if (done()) return std::nullopt;
        return args_[index_++];
    }
    if (!optionsEnded_ && word.size() > 1 && word[0] == '-') {
        isOption = true;
        if (word.rfind("--", 0) == 0) {
            if (const auto eq = word.find('='); eq != std::string::npos) {
                inlineValue_ = word.substr(eq + 1);
                word.resize(eq);
            }
        }
        lastOption_ = word;
    }
    return word;
}

std::optional<std::string> ArgumentReader::value() {
    if (inlineValue_) {
        auto v = std::move(inlineValue_);
        inlineValue_.reset();
        return v;
    }
    if (done()) {
        error_ = lastOption_ + " needs a value";
        return std::nullopt;
    }
    return args_[index_++];
}

int ToolMessages::usageError(const std::string& message) const {
    std::cerr << program_ << ": " << message << "\n\n" << usage_;
    return EXIT_USAGE;
}

int ToolMessages::fail(int status, const std::string& message) const {
    std::cerr << program_ << ": " << message << "\n";
    return status;
}

std::optional<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max) return std::nullopt;
    return value;
}

}  // namespace kyrformats
