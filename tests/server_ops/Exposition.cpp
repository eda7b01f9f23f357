/*
 * Reads metrics text in one pass over its lines, then judges the histograms gathered on the way.
 * HELP and TYPE lines build up the families and set the current one; a sample line is split by
 * ParseSample, matched to its family and stored under its name and labels as written. Histogram
 * samples are also grouped by their labels other than le, because their rules can be judged only
 * once the text is read to its end. A fault is added to a list and reading goes on, so one text
 * can report several.
 */
#include "Exposition.h"

#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

namespace BrenvoServer::Testing {

namespace {

// Serves metric and label names alike. A digit is accepted anywhere but first, so "a1" passes
// while "1a" and the empty name do not.
bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

bool EndsWith(const std::string& text, const std::string& end) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::optional<double> Number(const std::string& text) {
    if (text == "+Inf") return INFINITY;
    if (text == "-Inf") return -INFINITY;
    if (text == "NaN") return NAN;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so the whole text counts as a number only
    // if it stopped at the end: "3x" is refused. Empty text also stops at its end, with value 0,
    // and needs its own test.
    if (text.empty() || *end != '\0') return std::nullopt;
    return value;
}

// Label values are stored here with their escapes resolved, while written keeps them escaped; the
// two differ for a value holding a quote, a backslash or a newline.
struct Sample {
    std::string name;
    std::vector<std::pair<std::string, std::string>> labels;
    std::string written;  // name and labels as they appear
    double value = 0;
};

// "name{a="x",b="y"} value"; false when malformed.
bool ParseSample(const std::string& line, Sample& out) {
    // The index of the first character not yet consumed; each step below leaves it just past what
    // it read.
    size_t i = 0;
    while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
    out.name = line.substr(0, i);
    if (i < line.size() && line[i] == '{') {
        ++i;
        while (i < line.size() && line[i] != '}') {
            const size_t eq = line.find('=', i);
            // The opening quote must follow the equals sign directly, and the bound is tested
            // before that character is read.
            if (eq == std::string::npos || eq + 1 >= line.size() || line[eq + 1] != '"') return false;
            const std::string label = line.substr(i, eq - i);
            if (!ValidName(label)) return false;
            std::string value;
            size_t j = eq + 2;
            for (; j < line.size() && line[j] != '"'; ++j) {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the value. Only n is translated, to a newline; other characters stand for
                // themselves.
                if (line[j] == '\\') {
                    if (++j >= line.size()) return false;
                    value += line[j] == 'n' ? '\n' : line[j];
                } else {
                    value += line[j];
                }
            }
            // The line ended inside the quotes, as in b{x="1} 1, where the brace is read as part
            // of the value.
            if (j >= line.size()) return false;
            out.labels.emplace_back(label, value);
            i = j + 1;
            // Skipping the comma here lets a trailing one stand before the closing brace.
            if (i < line.size() && line[i] == ',') ++i;
        }
        if (i >= line.size()) return false;
        ++i;
    }
    // Cut before the value, so a_total{x="1"} 3 is kept as a_total{x="1"}, the key used in series.
    out.written = line.substr(0, i);
    if (i >= line.size() || line[i] != ' ') return false;
    std::string rest = line.substr(i + 1);
    const size_t space = rest.find(' ');  // an optional timestamp follows
    // Without a second space the position is npos and substr takes the whole rest; with one, only
    // the text before it is read as the value.
    const auto value = Number(rest.substr(0, space));
    if (!value) return false;
    out.value = *value;
    return ValidName(out.name);
}

// What the HELP and TYPE lines have said so far about one family; an empty type means no TYPE line
// yet.
struct Family {
    std::string type;
    bool help = false;
    bool closed = false;  // another family's samples came after its own
};

// A histogram series: its labels other than le.
std::string GroupOf(const Sample& s) {
    // Cutting at the last underscore drops the suffix, so h_bucket{x="1",le="0.1"} and
    // h_sum{x="1"} both give h{x=1,} and meet in one group. Labels are joined in the order
    // written.
    std::string key = s.name.substr(0, s.name.rfind('_')) + "{";
    for (const auto& [label, value] : s.labels)
        if (label != "le") key += label + "=" + value + ",";
    return key + "}";
}

}  // namespace

// The name must match the text exactly, with label order and escapes as written. An absent series
// gives nothing, which differs from a value of 0.
std::optional<double> Exposition::Value(const std::string& name) const {
    const auto it = series.find(name);
    if (it == series.end()) return std::nullopt;
    return it->second;
}

std::string Exposition::Problems() const {
    std::string out;
    for (const auto& p : problems) out += p + "\n";
    return out;
}

Exposition ParseExposition(const std::string& text) {
    Exposition out;
    std::map<std::string, Family> families;
    std::string current;  // the family whose samples are being read
    struct Buckets {
        std::vector<std::pair<double, double>> le;  // bound, count, in the order written
        std::optional<double> count, sum;
    };
    std::map<std::string, Buckets> histograms;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Captures the line and its number by reference, so a message describes the line being read at
    // the time of the call.
    auto problem = [&](const std::string& what) {
        out.problems.push_back("line " + std::to_string(number) + ": " + what + ": " + line);
    };
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty()) continue;
        if (line[0] == '#') {
            std::istringstream words(line);
            std::string hash, kind, name, rest;
            words >> hash >> kind >> name;
            // The rest still starts with the space after the name, which is why the type is taken
            // from position 1. Empty text is handled apart there, as substr(1) would throw on it.
            std::getline(words, rest);
            if (kind != "HELP" && kind != "TYPE") continue;  // a plain comment
            if (!ValidName(name)) problem("bad metric name");
            Family& family = families[name];
            if (family.closed) problem("family declared again after its samples");
            if (kind == "HELP") {
                if (family.help) problem("second HELP");
                family.help = true;
            } else {
                const std::string type = rest.empty() ? "" : rest.substr(1);
                if (!family.type.empty()) problem("second TYPE");
                if (type != "counter" && type != "gauge" && type != "histogram" && type != "summary" &&
                    type != "untyped")
                    problem("unknown type");
                if (type == "counter" && !EndsWith(name, "_total")) problem("counter not ending in _total");
                family.type = type;
            }
            // A family closes when another one is declared. The count test keeps the empty initial
            // name from being inserted as a family.
            if (current != name && families.count(current)) families[current].closed = true;
            current = name;
            continue;
        }
        Sample s;
        if (!ParseSample(line, s)) {
            problem("malformed sample");
            continue;
        }
        // A name declared in its own right wins over stripping a suffix. Otherwise h_bucket, h_sum
        // and h_count belong to h, provided h was declared a histogram.
        std::string family = s.name;
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            if (!families.count(family) && EndsWith(s.name, suffix)) {
                const std::string base = s.name.substr(0, s.name.size() - std::string(suffix).size());
                if (families.count(base) && families[base].type == "histogram") family = base;
            }
        // find rather than operator[], which would create a family for an undeclared sample.
        const auto it = families.find(family);
        if (it == families.end() || !it->second.help || it->second.type.empty()) {
            problem("sample of a family without HELP and TYPE");
            continue;
        }
        // Only declarations move current, so a sample of b that follows the declaration of c is
        // reported here.
        if (family != current) problem("sample away from its family's other samples");
        if (it->second.type == "histogram" && family == s.name) problem("histogram sample without suffix");
        if (out.series.count(s.written)) problem("series written twice");
        out.series[s.written] = s.value;
        if (it->second.type != "histogram") continue;
        Buckets& h = histograms[GroupOf(s)];
        if (EndsWith(s.name, "_bucket")) {
            std::optional<double> bound;
            for (const auto& [label, value] : s.labels)
                if (label == "le") bound = Number(value);
            // Empty both when le is missing and when its text is not a number.
            if (!bound)
                problem("bucket without a valid le");
            else
                h.le.emplace_back(*bound, s.value);
        } else if (EndsWith(s.name, "_count")) {
            h.count = s.value;
        } else {
            h.sum = s.value;
        }
    }
    for (const auto& [group, h] : histograms) {
        auto fault = [&](const std::string& what) {
            out.problems.push_back("histogram " + group + ": " + what);
        };
        if (h.le.empty() || !std::isinf(h.le.back().first)) fault("buckets do not end with le=\"+Inf\"");
        for (size_t i = 1; i < h.le.size(); ++i) {
            // Written as a negated "greater" so that equal bounds and a NaN bound fail too. Counts
            // may stay equal from one bucket to the next, as an empty bucket adds nothing.
            if (!(h.le[i].first > h.le[i - 1].first)) fault("bounds not rising");
            if (h.le[i].second < h.le[i - 1].second) fault("counts not cumulative");
        }
        if (!h.count) fault("no _count");
        if (!h.sum) fault("no _sum");
        // Compared only when both figures exist; a missing one has already been reported above.
        if (h.count && !h.le.empty() && h.le.back().second != *h.count)
            fault("+Inf bucket differs from _count");
    }
    return out;
}

}  // namespace BrenvoServer::Testing
