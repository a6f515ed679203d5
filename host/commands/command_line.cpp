#include "host/commands/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "host/commands/near_name.hpp"
#include "host/input/text_input.hpp"

namespace atshost {
namespace {

// "run, drive, lock, cab, diff, demo or test"
std::string commandList() {
    std::string list;
    const auto table = commandTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == table.size() ? " or " : ", ") + std::string(table[i].name);
    }
    return list;
}

// A first argument that is neither an option nor a command: one line naming the command it may have meant.
std::optional<std::string> unknownCommand(const std::vector<std::string>& args) {
    if (args.empty() || args.front().starts_with('-')) return std::nullopt;
    std::vector<std::string> names;
    for (const CommandRow& row : commandTable()) names.emplace_back(row.name);
    const std::string& typed = args.front();
    if (std::find(names.begin(), names.end(), typed) != names.end()) return std::nullopt;
    const std::optional<std::string> near = nearestName(typed, names);
    return fmt::format("atshost: unknown command {}{} (the commands are {}: atshost --help)", atshost::quoted(typed),
                       near ? fmt::format(": did you mean {}?", *near) : "", commandList());
}

// How a command is typed: "atshost drive PLUGIN DRIVE", an optional argument in brackets.
std::string usage(const CLI::App& command) {
    std::string text = command.get_parent() == nullptr ? "atshost" : "atshost " + command.get_name();
    for (const CLI::Option* option : command.get_options([](const CLI::Option* o) { return o->get_positional(); })) {
        std::string name = option->get_name();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        text += option->get_required() ? " " + name : " [" + name + "]";
    }
    return text;
}

// An argument that no option or argument of the command took: an unknown option, with the nearest of the
// command's own, or one argument too many.
std::string extraArgument(const CLI::App& app, const std::vector<std::string>& args) {
    const std::vector<std::string> extras = app.remaining(true);
    const auto first = std::find_first_of(args.begin(), args.end(), extras.begin(), extras.end());
    const std::string extra = first != args.end() ? *first : extras.empty() ? std::string() : extras.front();
    const std::vector<CLI::App*> chosen = app.get_subcommands();
    const CLI::App& command = chosen.empty() ? app : *chosen.front();
    const bool top = command.get_parent() == nullptr;
    const std::string help = top ? "atshost --help" : "atshost " + command.get_name() + " --help";
    if (!extra.starts_with('-') || extra == "-") {
        return fmt::format("atshost: one argument too many: {} ({} takes {}, and an option's value follows the "
                           "option, as in --trace t.csv: {} lists the options)",
                           atshost::quoted(extra), top ? "atshost" : command.get_name(), usage(command), help);
    }
    std::vector<std::string> known;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
        for (const std::string& name : option->get_snames()) known.push_back("-" + name);
    }
    const std::string typed = extra.substr(0, extra.find('='));
    // A name matched without its dashes: -plot is --plot with one dash short.
    std::vector<std::string> bare;
    for (const std::string& name : known) bare.push_back(name.substr(name.find_first_not_of('-')));
    const std::size_t letters = typed.find_first_not_of('-');
    const std::optional<std::string> near =
        letters == std::string::npos ? std::nullopt : nearestName(typed.substr(letters), bare);
    std::string meant;
    if (near) meant = fmt::format(": did you mean {}?", known[static_cast<std::size_t>(
                                                          std::find(bare.begin(), bare.end(), *near) - bare.begin())]);
    return fmt::format("atshost: unknown option {}{} ({} lists the options{})", atshost::quoted(typed), meant, help,
                       top ? "" : " of " + command.get_name());
}

}  // namespace

int parseCommandLine(const std::vector<std::string>& args, CommandLine& line, std::FILE* out, std::FILE* err) {
    CLI::App app{"atshost: the stand-in host that loads a train-protection plug-in and calls it as a simulator does",
                 "atshost"};
    app.require_subcommand(0, 1);
    // Options begin with - or -- on every platform, so /tmp/x and C:\x are paths on Windows too.
    app.allow_windows_style_options(false);
    bool version = false;
    app.add_flag("--version", version, "Print the version of atshost and of the plug-in interface");
    std::vector<std::pair<CLI::App*, std::function<int(const CommandIo&)>>> commands;
    for (const CommandRow& row : commandTable()) {
        CLI::App* command = app.add_subcommand(row.name, row.help);
        commands.emplace_back(command, row.declare(*command));
    }

    if (const auto unknown = unknownCommand(args)) {
        fmt::print(err, "{}\n", *unknown);
        return 2;
    }
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        fmt::print(out, "{}", app.help());
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        fmt::print(out, "{}", app.help("", CLI::AppFormatMode::All));
        return 0;
    } catch (const CLI::ExtrasError&) {
        fmt::print(err, "{}\n", extraArgument(app, args));
        return 2;
    } catch (const CLI::ParseError& e) {
        fmt::print(err, "atshost: {}\n", clip(e.what()));
        return 2;
    }
    if (version) {
        line.run = [](const CommandIo& io) {
            fmt::print(io.out, "{}\n", versionText());
            return 0;
        };
        return -1;
    }
    for (const auto& [command, run] : commands) {
        if (*command) {
            line.run = run;
            return -1;
        }
    }
    fmt::print(err, "atshost: a command is required: {} (atshost --help)\n", commandList());
    return 2;
}

}  // namespace atshost
