// Every relative link in README.md and docs/*.md leads to a file of the tree and, with an #anchor into a markdown
// page, to one of that page's headings (anchors made as the usual markdown renderers make them).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    // The stream state is not tested: a file that cannot be opened yields an empty string, and
    // scan() then finds no links and no anchors in it.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lower case, spaces to hyphens, every other character but letters, digits, '-' and '_' dropped.
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (char c : heading) {
        // The cast matters for UTF-8 text: where char is signed, the bytes of a non-ASCII letter
        // are negative, and std::isalnum is undefined for those.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(u));
        else if (c == ' ') anchor += '-';
    }
    return anchor;
}

struct Markdown {
    std::vector<std::pair<int, std::string>> links;  // line, target
    std::set<std::string> anchors;
};

// Collects links and anchors in one pass. The test uses the links of the page being checked and
// the anchors of the page a link points to, which may be the same page.
Markdown scan(const std::string& text) {
    Markdown md;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool fence = false;
    while (std::getline(in, line)) {
        ++number;
        // Fenced blocks are skipped so that a shell comment such as "# build" does not become an
        // anchor and code such as a[i](x) does not become a link.
        if (line.rfind("```", 0) == 0) fence = !fence;
        if (fence) continue;
        if (!line.empty() && line[0] == '#') {
            // The leading hashes and the spaces after them are skipped, so "## Start modes" gives
            // the anchor "start-modes". A line of hashes alone names no heading.
            const auto start = line.find_first_not_of('#');
            if (start != std::string::npos) md.anchors.insert(anchorOf(line.substr(line.find_first_not_of(" ", start))));
        }
        // One line can hold several links: "[a](b.md) and [c](d.md#e)" gives "b.md" and "d.md#e".
        // Each search resumes just past the previous "](".
        for (auto at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
            const auto end = line.find(')', at + 2);
            if (end == std::string::npos) break;
            md.links.emplace_back(number, line.substr(at + 2, end - at - 2));
        }
    }
    return md;
}

TEST(DocLinks, EveryRelativeLinkLeadsToAFileAndHeading) {
    // parent_path() drops the last component, so DOCS_DIR has to come without a trailing slash for
    // this to be the folder above docs/.
    const fs::path root = fs::path(DOCS_DIR).parent_path();
    std::vector<fs::path> pages{root / "README.md"};
    for (const auto& entry : fs::directory_iterator(DOCS_DIR))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());

    for (const fs::path& page : pages) {
        const Markdown md = scan(readFile(page));
        for (const auto& [line, target] : md.links) {
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) continue;
            const auto hash = target.find('#');
            // Without a '#', hash is npos and substr takes the whole target. "ats.md#keys" gives
            // "ats.md", while "#keys" gives an empty name, which stands for the page itself.
            const std::string file = target.substr(0, hash);
            const fs::path linked = file.empty() ? page : page.parent_path() / file;
            const std::string where = page.lexically_relative(root).string() + ":" + std::to_string(line) + ": ";
            if (!fs::exists(linked)) {
                ADD_FAILURE() << where << target << " leads to no file";
                // Moving on here avoids a second failure about the anchor of a missing file and
                // still lets the remaining links be checked.
                continue;
            }
            // A fragment into another kind of file cannot be compared with headings, so for those
            // it is enough that the file exists.
            if (hash == std::string::npos || linked.extension() != ".md") continue;
            const std::string anchor = target.substr(hash + 1);
            EXPECT_TRUE(scan(readFile(linked)).anchors.count(anchor))
                << where << target << ": " << linked.filename().string() << " has no heading with the anchor #"
                << anchor;
        }
    }
}

TEST(DocLinks, AnchorsAreMadeAsRenderersMakeThem) {
    EXPECT_EQ(anchorOf("Beacons"), "beacons");
    EXPECT_EQ(anchorOf("Start modes (`Initialize`)"), "start-modes-initialize");
    EXPECT_EQ(anchorOf("Timed speed check (type 0)"), "timed-speed-check-type-0");
    EXPECT_EQ(anchorOf("Where single precision differs from orsadastd and orsadagov"),
              "where-single-precision-differs-from-orsadastd-and-orsadagov");
}

}  // namespace
