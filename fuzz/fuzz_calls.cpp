// fuzz_calls: turns call sequences between their text form and the fuzz targets' byte form (fuzz/calls.hpp).
//
//   fuzz_calls encode IN.calls OUT     the text form into a fuzz input
//   fuzz_calls decode IN               a fuzz input (a crash file, a corpus entry) as text, on standard output
//   fuzz_calls seed IN.script OUT      an atshost call script into a fuzz input: Load, then its calls, with every
//                                      Elapse line's frames as atshost makes them; `expect` lines are left out
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/calls.hpp"
#include "host/call_script.hpp"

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

// The fuzz calls of one script call; an Elapse line may stand for several frames.
void appendScriptCall(const atshost::Call& in, std::vector<atsfuzz::Call>& out) {
    using atshost::Entry;
    atsfuzz::Call call;
    call.ints[0] = in.value;
    switch (in.entry) {
        case Entry::SetVehicleSpec:
            call.op = atsfuzz::Op::SetVehicleSpec;
            call.ints[0] = in.spec.brakeNotches;
            call.ints[1] = in.spec.cars;
            break;
        case Entry::SetBeaconData:
            call.op = atsfuzz::Op::SetBeaconData;
            call.ints[0] = in.beacon.type;
            call.ints[1] = in.beacon.signal;
            call.ints[2] = in.beacon.value;
            break;
        case Entry::Elapse:
            // The frames of one line as atshost's script runner makes them: time steps, location follows speed.
            for (std::int32_t n = 0; n < in.frames; ++n) {
                const std::int64_t elapsed = static_cast<std::int64_t>(n) * in.stepMs;
                call.op = atsfuzz::Op::Elapse;
                call.ints[0] = static_cast<std::int32_t>(in.state.time + elapsed);
                call.speed = in.state.speed;
                call.location = in.state.location +
                                static_cast<double>(in.state.speed) * static_cast<double>(elapsed) / 3600.0;
                out.push_back(call);
            }
            return;
        default: {
            const std::optional<atsfuzz::Op> op = atsfuzz::opNamed(atshost::entryName(in.entry));
            if (!op) throw std::logic_error(fmt::format("no fuzz call for {}", atshost::entryName(in.entry)));
            call.op = *op;
            break;
        }
    }
    out.push_back(call);
}

std::vector<atsfuzz::Call> scriptCalls(const std::string& path) {
    const atshost::CallScript script = atshost::parseCallScript(atshost::readInputFile(path));
    std::vector<atsfuzz::Call> calls{atsfuzz::Call{}};  // the host's Load
    for (const atshost::ScriptStep& step : script.steps) {
        if (!step.isExpect) appendScriptCall(step.call, calls);
    }
    return calls;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Turns call sequences between their text form and the fuzz targets' byte form."};
    app.require_subcommand(1);
    std::string input;
    std::string output;
    CLI::App* encode = app.add_subcommand("encode", "the text form into a fuzz input");
    encode->add_option("input", input, "calls in the text form")->required();
    encode->add_option("output", output, "the fuzz input to write")->required();
    CLI::App* decode = app.add_subcommand("decode", "a fuzz input as text, on standard output");
    decode->add_option("input", input, "a fuzz input")->required();
    CLI::App* seed = app.add_subcommand("seed", "an atshost call script into a fuzz input");
    seed->add_option("input", input, "a call script")->required();
    seed->add_option("output", output, "the fuzz input to write")->required();
    CLI11_PARSE(app, argc, argv);

    try {
        if (seed->parsed()) {
            writeFile(output, atsfuzz::encode(scriptCalls(input)));
            return 0;
        }
        const std::string content = readFile(input);
        if (encode->parsed()) {
            writeFile(output, atsfuzz::encode(atsfuzz::parse(content, input)));
        } else {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
            fmt::print("{}", atsfuzz::format(atsfuzz::decode({bytes, content.size()})));
        }
    } catch (const std::exception& e) {
        fmt::print(stderr, "{}\n", e.what());
        return 1;
    }
    return 0;
}
