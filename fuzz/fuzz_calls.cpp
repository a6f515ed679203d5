// fuzz_calls: turns call sequences between call scripts and the fuzz targets' byte form (fuzz/calls.hpp).
//
//   fuzz_calls encode IN.script OUT    a script of calls in any order (Load and Dispose lines too) into a fuzz
//                                      input
//   fuzz_calls decode IN               a fuzz input (a crash file, a corpus entry) as such a script, on standard
//                                      output
//   fuzz_calls seed IN.script OUT      an atshost call script in the host's calling order into a fuzz input: Load,
//                                      then its calls; `expect` lines are left out
//
// Every Elapse line of several frames becomes one call per frame, each as atshost makes it.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/calls.hpp"
#include "host/script/call_script.hpp"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(fmt::format("{}: cannot read the file", path));
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Written whole to a neighbour, then renamed: a failed run leaves no partial output.
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error(fmt::format("{}: cannot write the file", path));
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(fmt::format("{}: cannot write the file", path));
    }
}

// The calls of a call script as the host makes them: Load first, then every call, an Elapse line of several
// frames one call per frame; `expect` lines are left out.
std::vector<atsfuzz::Call> scriptCalls(const std::string& path) {
    const atshost::CallScript script = atshost::parseCallScript(atshost::readInputFile(path));
    std::vector<atsfuzz::Call> calls{atsfuzz::Call{.entry = atshost::Entry::Load}};
    for (const atshost::ScriptStep& step : script.steps) {
        if (!step.isExpect) calls.push_back(step.call);
    }
    return calls;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Turns call sequences between call scripts and the fuzz targets' byte form."};
    app.require_subcommand(1);
    std::string input;
    std::string output;
    CLI::App* encode = app.add_subcommand("encode", "a script of calls in any order into a fuzz input");
    encode->add_option("input", input, "a script of calls")->required();
    encode->add_option("output", output, "the fuzz input to write")->required();
    CLI::App* decode = app.add_subcommand("decode", "a fuzz input as a script, on standard output");
    decode->add_option("input", input, "a fuzz input")->required();
    CLI::App* seed = app.add_subcommand("seed", "an atshost call script into a fuzz input");
    seed->add_option("input", input, "a call script")->required();
    seed->add_option("output", output, "the fuzz input to write")->required();
    CLI11_PARSE(app, argc, argv);

    try {
        if (seed->parsed()) {
            writeFile(output, atsfuzz::encode(scriptCalls(input)));
        } else if (encode->parsed()) {
            writeFile(output, atsfuzz::encode(atsfuzz::parse(atshost::readInputFile(input))));
        } else {
            const std::string content = readFile(input);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
            fmt::print("{}", atsfuzz::format(atsfuzz::decode({bytes, content.size()})));
        }
    } catch (const std::exception& e) {
        fmt::print(stderr, "{}\n", e.what());
        return 1;
    }
    return 0;
}
