#include "host/output/junit_writer.hpp"

#include <fmt/format.h>

namespace atshost {
namespace {

// Text or an attribute's value: the five characters XML reserves as entities, the control characters it cannot
// hold (all below 0x20 but tab, line feed and carriage return) as '?'.
std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': out += "&#9;"; break;
            case '\n': out += "&#10;"; break;
            case '\r': out += "&#13;"; break;
            default: out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return out;
}

}  // namespace

std::string junitXml(const JunitSuite& suite) {
    std::size_t failed = 0;
    for (const JunitCase& c : suite.cases) failed += c.failures.empty() ? 0 : 1;
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += fmt::format("<testsuites name=\"{0}\" tests=\"{1}\" failures=\"{2}\" errors=\"0\" time=\"{3:.3f}\">\n"
                       "  <testsuite name=\"{0}\" tests=\"{1}\" failures=\"{2}\" errors=\"0\" skipped=\"0\" "
                       "time=\"{3:.3f}\" timestamp=\"{4}\" hostname=\"{5}\">\n",
                       escaped(suite.name), suite.cases.size(), failed, suite.seconds, escaped(suite.timestamp),
                       escaped(suite.hostname));
    xml += "    <properties>\n";
    for (const auto& [name, value] : suite.properties) {
        xml += fmt::format("      <property name=\"{}\" value=\"{}\"/>\n", escaped(name), escaped(value));
    }
    xml += "    </properties>\n";
    for (const JunitCase& c : suite.cases) {
        xml += fmt::format("    <testcase name=\"{}\" classname=\"{}\" time=\"{:.3f}\"", escaped(c.name),
                           escaped(c.classname), c.seconds);
        if (c.failures.empty()) {
            xml += "/>\n";
            continue;
        }
        std::string all;
        for (const std::string& line : c.failures) all += line + "\n";
        xml += fmt::format(">\n      <failure message=\"{}\" type=\"failure\">{}</failure>\n    </testcase>\n",
                           escaped(c.failures.front()), escaped(all));
    }
    xml += "    <system-out/>\n    <system-err/>\n  </testsuite>\n</testsuites>\n";
    return xml;
}

}  // namespace atshost
