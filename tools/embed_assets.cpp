// embed_assets FOLDER OUTPUT SYMBOL
//
// A build-time tool: turns every file under FOLDER into a C++ source file
// that defines `const shell::AssetTable& SYMBOL()`, holding each file
// Brotli-compressed under its path "/relative/path" with its MIME type, and
// the "'sha256-…'" source of every script for the page's content security
// policy. SYMBOL may be qualified ("app::frontend_assets"); the caller
// declares it in a header of its own.
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct File {
    std::string path;  // "/assets/index.js"
    std::string mime_type;
    std::vector<std::uint8_t> compressed;
    std::size_t size = 0;
    std::optional<std::string> script_hash;
};

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string mime_type_for(const fs::path& file) {
    const auto ext = lower(file.extension().string());
    if (ext == ".html" || ext == ".htm") return "text/html";
    if (ext == ".js" || ext == ".mjs") return "text/javascript";
    if (ext == ".css") return "text/css";
    if (ext == ".json" || ext == ".map") return "application/json";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".txt") return "text/plain";
    return "application/octet-stream";
}

bool is_script(const fs::path& file) { return lower(file.extension().string()) == ".js"; }

BrotliEncoderMode mode_for(std::string_view mime_type) {
    if (mime_type == "font/woff2") return BROTLI_MODE_FONT;
    if (mime_type.starts_with("text/") || mime_type == "application/json" ||
        mime_type == "image/svg+xml") {
        return BROTLI_MODE_TEXT;
    }
    return BROTLI_MODE_GENERIC;
}

std::optional<std::vector<std::uint8_t>> read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<std::vector<std::uint8_t>> compress(const std::vector<std::uint8_t>& bytes,
                                                  BrotliEncoderMode mode) {
    std::size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> out(size);
    if (BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, mode, bytes.size(),
                              bytes.data(), &size, out.data()) != BROTLI_TRUE) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

std::string script_hash(const std::vector<std::uint8_t>& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    std::string b64(sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), digest, sizeof digest,
                      sodium_base64_VARIANT_ORIGINAL);
    b64.resize(b64.find('\0'));
    return "'sha256-" + b64 + "'";
}

// A C++ string literal for any text: letters, digits and marks that need no
// escape stay, everything else becomes a three-digit octal escape, which
// cannot run into the next character the way a hex escape can.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) ||
            std::string_view("/._-+ '=:;,@").find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

// Text for a one-line comment: a control character in a file name must not
// end the comment early.
std::string comment(std::string text) {
    std::ranges::replace_if(text, [](unsigned char c) { return std::iscntrl(c) != 0; }, '?');
    return text;
}

bool valid_symbol(std::string_view symbol) {
    if (symbol.empty() || symbol.starts_with("::") || symbol.ends_with("::")) return false;
    for (std::size_t i = 0; i < symbol.size(); ++i) {
        const auto c = static_cast<unsigned char>(symbol[i]);
        if (symbol.substr(i, 2) == "::") {
            ++i;
            continue;
        }
        if (!std::isalnum(c) && c != '_') return false;
        if (std::isdigit(c) && (i == 0 || symbol[i - 1] == ':')) return false;
    }
    return true;
}

std::optional<std::vector<File>> collect(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) found.push_back(it->path());
    }
    if (error) {
        std::cerr << "embed_assets: cannot read " << folder << ": " << error.message() << '\n';
        return std::nullopt;
    }

    std::vector<File> files;
    for (const auto& file : found) {
        File out;
        out.path = '/' + file.lexically_relative(folder).generic_string();
        out.mime_type = mime_type_for(file);
        const auto bytes = read_file(file);
        if (!bytes) {
            std::cerr << "embed_assets: cannot read " << file << '\n';
            return std::nullopt;
        }
        auto compressed = compress(*bytes, mode_for(out.mime_type));
        if (!compressed) {
            std::cerr << "embed_assets: cannot compress " << file << '\n';
            return std::nullopt;
        }
        out.compressed = std::move(*compressed);
        out.size = bytes->size();
        if (is_script(file)) out.script_hash = script_hash(*bytes);
        files.push_back(std::move(out));
    }
    // A stable order keeps the generated source, and so the build, the same
    // from one run to the next.
    std::ranges::sort(files, {}, &File::path);
    return files;
}

void write_source(std::ostream& out, const fs::path& folder, const std::vector<File>& files,
                  std::string_view symbol) {
    const auto split = symbol.rfind("::");
    const auto space =
        split == std::string_view::npos ? std::string_view{} : symbol.substr(0, split);
    const auto name = split == std::string_view::npos ? symbol : symbol.substr(split + 2);

    out << "// Generated by embed_assets from " << comment(folder.generic_string())
        << "; do not edit.\n"
        << "#include <cstdint>\n\n#include \"shell/assets.h\"\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out << "// " << comment(files[i].path) << '\n'
            << "constexpr std::uint8_t asset_" << i << "[] = {";
        const auto& bytes = files[i].compressed;
        for (std::size_t b = 0; b < bytes.size(); ++b) {
            out << (b % 24 == 0 ? "\n    " : "") << static_cast<unsigned>(bytes[b]) << ',';
        }
        out << "\n};\n\n";
    }
    if (!files.empty()) {
        out << "constexpr shell::Asset assets[] = {\n";
        for (std::size_t i = 0; i < files.size(); ++i) {
            out << "    {" << literal(files[i].path) << ", " << literal(files[i].mime_type)
                << ", asset_" << i << ", " << files[i].size << "},\n";
        }
        out << "};\n\n";
    }
    out << "}  // namespace\n\n";
    if (!space.empty()) out << "namespace " << space << " {\n\n";
    out << "const shell::AssetTable& " << name << "() {\n"
        << "    static const shell::AssetTable table{\n"
        << "        " << (files.empty() ? "{}" : "assets") << ",\n"
        << "        {";
    for (const auto& file : files) {
        if (file.script_hash) out << "\n            " << literal(*file.script_hash) << ',';
    }
    out << "},\n    };\n    return table;\n}\n";
    if (!space.empty()) out << "\n}  // namespace " << space << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: embed_assets FOLDER OUTPUT SYMBOL\n";
        return 2;
    }
    const fs::path folder = argv[1];
    const fs::path output = argv[2];
    const std::string_view symbol = argv[3];
    if (!valid_symbol(symbol)) {
        std::cerr << "embed_assets: " << symbol << " is not a C++ name\n";
        return 2;
    }
    if (sodium_init() < 0) {
        std::cerr << "embed_assets: libsodium did not start\n";
        return 1;
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        std::cerr << "embed_assets: " << folder << " is not a folder\n";
        return 1;
    }
    const auto files = collect(folder);
    if (!files) return 1;

    // Written beside the target and renamed over it, so that a failed run
    // never leaves a half-written source that the build takes as current.
    const fs::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        write_source(out, folder, *files, symbol);
        out.flush();
        if (!out) {
            std::cerr << "embed_assets: cannot write " << partial << '\n';
            return 1;
        }
    }
    fs::rename(partial, output, error);
    if (error) {
        std::cerr << "embed_assets: cannot write " << output << ": " << error.message() << '\n';
        return 1;
    }
    return 0;
}
