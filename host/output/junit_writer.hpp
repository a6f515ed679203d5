// JUnit XML, as CI systems read a test run: one test suite, one test case per file with its time, and the failure
// with its message ("file:line: what") and every line of it.
#pragma once

#include <string>
#include <vector>

namespace atshost {

struct JunitCase {
    std::string name;       // the file as given
    std::string classname;  // the plug-in
    double seconds = 0.0;
    std::vector<std::string> failures;  // empty: passed
};

struct JunitSuite {
    std::string name;
    double seconds = 0.0;
    std::string timestamp;  // ISO 8601, local time without a zone
    std::string hostname;
    std::vector<JunitCase> cases;
    std::vector<std::pair<std::string, std::string>> properties;  // name, value
};

// The whole document. Text is escaped for XML; characters XML 1.0 cannot hold become '?'.
std::string junitXml(const JunitSuite& suite);

}  // namespace atshost
