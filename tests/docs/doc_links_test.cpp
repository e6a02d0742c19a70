// The documents' links hold: every relative link and image of README.md, docs/*.md and the
// other Markdown files of the tree names a file that is there, and every #anchor a heading of
// the file it points into, as GitHub makes the anchors of headings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim_environment.hpp"

namespace tapsmith::testing {
namespace {

namespace fs = std::filesystem;

const fs::path source_dir = TAPSMITH_SOURCE_DIR;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line of a Markdown text, and whether it is prose (not inside a fenced or indented code block).
struct MarkdownLine {
    std::size_t number;  // from 1
    std::string text;    // code spans removed
    bool prose;
};

// The text's lines; in prose lines the code spans (`...`) are blanked out, since what they hold
// is no link. An indented code block is one of lines indented by four or more after a blank line.
std::vector<MarkdownLine> lines_of(const std::string& text) {
    std::vector<MarkdownLine> lines;
    std::istringstream in(text);
    std::string fence;  // the open fence's backticks or tildes, empty outside one
    bool blank_before = true;
    bool indented_block = false;
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
        const std::string_view rest = std::string_view(line).substr(lead);
        const bool blank = rest.empty();
        bool prose = fence.empty();
        if (lead <= 3 && (rest.starts_with("```") || rest.starts_with("~~~"))) {
            const std::string marker(rest.substr(0, rest.find_first_not_of(rest[0])));
            if (fence.empty()) fence = marker;
            else if (marker.size() >= fence.size() && marker[0] == fence[0]) fence.clear();
            prose = false;
        } else if (prose) {
            indented_block = !blank && (lead >= 4 || line.starts_with('\t')) && (blank_before || indented_block);
            prose = !indented_block;
        }
        if (prose) line = std::regex_replace(line, std::regex("(`+)[^`]*?\\1"), " ");
        lines.push_back({number, line, prose});
        blank_before = blank;
    }
    return lines;
}

// GitHub's anchor of a heading's text: its links reduced to their text, lower case, letters,
// digits, "-" and "_" kept (and every byte of a multi-byte character), each blank a "-", the
// rest left out.
std::string anchor_of(std::string_view heading) {
    const std::string text = std::regex_replace(std::string(heading), std::regex("!?\\[([^\\]]*)\\]\\([^)]*\\)"), "$1");
    std::string anchor;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '_') anchor += c;
        else if (c >= 'A' && c <= 'Z') anchor += static_cast<char>(c - 'A' + 'a');
        else if (c == ' ') anchor += '-';
    }
    return anchor;
}

// The anchors of the text's "#" headings; a repeated one gets "-1", "-2", ... as GitHub numbers it.
std::set<std::string> anchors_of(const std::string& text) {
    std::set<std::string> anchors;
    std::map<std::string, int> seen;
    const std::regex heading("^ {0,3}#{1,6}[ \\t]+(.*?)([ \\t]+#+)?[ \\t]*$");
    for (const MarkdownLine& line : lines_of(text)) {
        std::smatch m;
        if (!line.prose || !std::regex_match(line.text, m, heading)) continue;
        const std::string anchor = anchor_of(m[1].str());
        const int repeats = seen[anchor]++;
        anchors.insert(repeats == 0 ? anchor : anchor + "-" + std::to_string(repeats));
    }
    return anchors;
}

struct Link {
    std::size_t line;
    std::string target;
    bool operator==(const Link&) const = default;
};

// The links and images of the text's prose: [text](target), ![alt](target), the definitions of
// reference links ([name]: target), and the src and href of HTML tags.
std::vector<Link> links_of(const std::string& text) {
    std::vector<Link> links;
    const std::regex inline_link("\\]\\(\\s*(<[^>]*>|[^)\\s]*)");
    const std::regex definition("^ {0,3}\\[[^\\]]+\\]:\\s*(<[^>]*>|\\S+)");
    const std::regex html("\\b(?:src|href)=\"([^\"]*)\"");
    for (const MarkdownLine& line : lines_of(text)) {
        if (!line.prose) continue;
        for (const std::regex* pattern : {&inline_link, &definition, &html}) {
            for (auto m = std::sregex_iterator(line.text.begin(), line.text.end(), *pattern);
                 m != std::sregex_iterator(); ++m) {
                std::string target = (*m)[1].str();
                if (target.size() >= 2 && target.front() == '<') target = target.substr(1, target.size() - 2);
                links.push_back({line.number, target});
            }
        }
    }
    return links;
}

// "%20" and the like as the bytes they stand for.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// One line for each relative link of `file` that leads nowhere: "NAME:LINE: TARGET: why". A
// link with a scheme (https:, mailto:) is not followed; one that begins with "/" starts at `top`.
std::vector<std::string> broken_links(const fs::path& file, const fs::path& top) {
    std::vector<std::string> broken;
    const std::string text = read_text(file);
    for (const Link& link : links_of(text)) {
        if (std::regex_search(link.target, std::regex("^[A-Za-z][A-Za-z0-9+.-]*:"))) continue;
        const std::size_t hash = link.target.find('#');
        const std::string path = percent_decoded(link.target.substr(0, hash));
        const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
        const fs::path target = path.empty()          ? file
                                : path.front() == '/' ? top / path.substr(1)
                                                      : file.parent_path() / path;
        const std::string where =
            fs::relative(file, top).string() + ":" + std::to_string(link.line) + ": " + link.target + ": ";
        if (link.target.empty()) broken.push_back(where + "an empty link");
        else if (!fs::exists(target)) broken.push_back(where + "no such file");
        else if (!anchor.empty() && (target.extension() != ".md" || !anchors_of(read_text(target)).contains(anchor)))
            broken.push_back(where + "no heading of that anchor");
    }
    return broken;
}

TEST(DocumentLinks, a_headings_anchor_is_the_one_github_makes) {
    const struct {
        const char* heading;
        const char* anchor;
    } cases[] = {
        {"Quick start", "quick-start"},
        {"The chain: detect, one device of a chain, preflight", "the-chain-detect-one-device-of-a-chain-preflight"},
        // the backticks go, the flags' hyphens stay beside the blanks' ones
        {"One device of a chain: `--chain` and `--tap`", "one-device-of-a-chain---chain-and---tap"},
        {"devices.conf", "devicesconf"},
        {"Signal dump (VCD)", "signal-dump-vcd"},
        {"JAM/STAPL files", "jamstapl-files"},
        {"**Bold** and snake_case", "bold-and-snake_case"},
        {"[A link](other.md) in a heading", "a-link-in-a-heading"},
        {"Größe", "größe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(anchor_of(c.heading), c.anchor);
    }
}

TEST(DocumentLinks, headings_give_their_anchors_and_a_repeated_one_is_numbered) {
    const std::string text =
        "# Title\n"
        "text\n"
        "## Usage ##\n"
        "### Usage\n"
        "#### Usage\n"
        "```\n"
        "# not a heading: a comment in a code block\n"
        "```\n"
        "    # nor this, indented code\n"
        "#no blank, no heading\n";
    EXPECT_EQ(anchors_of(text), (std::set<std::string>{"title", "usage", "usage-1", "usage-2"}));
}

TEST(DocumentLinks, links_are_found_in_prose_and_not_in_code) {
    const struct {
        const char* name;
        const char* text;
        std::vector<Link> links;
    } cases[] = {
        {"a link", "see [the CLI](docs/cli.md) first\n", {{1, "docs/cli.md"}}},
        {"an image", "![Program page](docs/program-page.png)\n", {{1, "docs/program-page.png"}}},
        {"an anchor and a title", "[x](chain.md#preflight \"Preflight\")\n", {{1, "chain.md#preflight"}}},
        {"angle brackets", "[x](<a file.md>)\n", {{1, "a file.md"}}},
        {"two on a line", "[a](a.md) and [b](b.md)\n", {{1, "a.md"}, {1, "b.md"}}},
        {"a reference definition", "text\n\n[cli]: docs/cli.md\n", {{3, "docs/cli.md"}}},
        {"HTML", "<img src=\"docs/x.png\" alt=\"x\"> <a href=\"y.md\">y</a>\n", {{1, "docs/x.png"}, {1, "y.md"}}},
        {"a code span", "`[not](span.md)` but [yes](yes.md)\n", {{1, "yes.md"}}},
        {"a fenced block", "```\n[not](fenced.md)\n```\n[after](after.md)\n", {{4, "after.md"}}},
        {"an indented block", "text\n\n    [not](indented.md)\n", {}},
        // a paragraph's own indented line is prose
        {"a paragraph's continuation", "text\n    [yes](continued.md)\n", {{2, "continued.md"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(links_of(c.text), c.links);
    }
}

TEST(DocumentLinks, a_link_to_a_missing_file_or_heading_is_named_with_its_line) {
    const ScratchFolder folder;
    fs::create_directory(folder.path() / "docs");
    folder.write("docs/b.md", "# B\n## There\n");
    folder.write("docs/picture.png", "");
    folder.write("a.md",
                 "# Own heading\n"
                 "[b](docs/b.md) [there](docs/b.md#there) ![p](docs/picture.png) [own](#own-heading)\n"
                 "[c](docs/c.md)\n"
                 "[nowhere](docs/b.md#nowhere) [own](#missing) [web](https://example.org/x.md)\n"
                 "[folder](docs) [from the top](/docs/b.md) [a png has no headings](docs/picture.png#x)\n");
    EXPECT_EQ(
        broken_links(folder.path() / "a.md", folder.path()),
        (std::vector<std::string>{
            "a.md:3: docs/c.md: no such file", "a.md:4: docs/b.md#nowhere: no heading of that anchor",
            "a.md:4: #missing: no heading of that anchor", "a.md:5: docs/picture.png#x: no heading of that anchor"}));
}

TEST(DocumentLinks, every_link_of_the_documents_leads_somewhere) {
    std::vector<fs::path> documents;
    for (auto it = fs::recursive_directory_iterator(source_dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name.starts_with("."))) it.disable_recursion_pending();
        else if (it->is_regular_file() && it->path().extension() == ".md") documents.push_back(it->path());
    }
    // the README and the documents it sends a newcomer on to are among them
    const auto has = [&](const fs::path& p) {
        return std::find(documents.begin(), documents.end(), p) != documents.end();
    };
    ASSERT_TRUE(has(source_dir / "README.md"));
    for (const char* doc : {"cli.md", "production.md", "chain.md", "drivers.md", "diagnosis.md"})
        EXPECT_TRUE(has(source_dir / "docs" / doc)) << doc;
    for (const fs::path& document : documents) {
        SCOPED_TRACE(document.string());
        EXPECT_EQ(broken_links(document, source_dir), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tapsmith::testing
