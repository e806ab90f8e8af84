/*
 * Parses the whole document into a tree of values, then checks that tree against the rules for
 * entries. compatibilityError runs the Reader first, so a syntax error anywhere is reported before
 * any rule about content. The Reader descends recursively, its methods sharing one position that
 * only moves forward; a failed read returns nullopt, which the callers pass straight up. Numbers
 * and booleans are kept by kind alone, since the checks look only at strings, arrays and objects.
 */
#pragma once

// Reads a plug-in compatibility document by the rules of the VST3 SDK's module-info parser: strict
// JSON; an array of objects; "New" a string; "Old" an array of strings; both present and non-empty
// in every entry; other keys ignored. Gives the parser's message for the first rule broken, or an
// empty string when the document is accepted.

#include <cctype>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace corvalin::host::json
{
struct Value
{
    enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
    std::string text;
    std::vector<Value> items;
    // Pairs in a vector, not a map, so repeated names survive in document order.
    std::vector<std::pair<std::string, Value>> members;
};

class Reader
{
public:
    explicit Reader (const std::string& documentToRead) : document (documentToRead) {}

    std::optional<Value> readDocument()
    {
        auto value = readValue();
        skipSpace();
        // Anything but white space after the first value rejects the document: [] [] stops at the
        // second opening bracket, short of the size.
        return value.has_value() && position == document.size() ? value : std::nullopt;
    }

private:
    static bool isOneOf (char c, const std::string& characters) { return characters.find (c) != std::string::npos; }

    void skipSpace()
    {
        // The cast matters: isspace is undefined for a negative char, which a byte above 0x7F can
        // be.
        while (position < document.size() && std::isspace ((unsigned char) document[position]))
            ++position;
    }

    bool take (char c)
    {
        skipSpace();
        if (position < document.size() && document[position] == c)
            return ++position, true;
        return false;
    }

    bool takeWord (const char* word)
    {
        const std::string w (word);
        // compare clips to what is left, so a cut-off tru at the end is merely unequal. It would
        // throw for a position past the end, which readValue has already ruled out.
        if (document.compare (position, w.size(), w) != 0)
            return false;
        position += w.size();
        return true;
    }

    std::optional<std::string> readString()
    {
        if (! take ('"'))
            return std::nullopt;

        std::string text;

        // The closing quote is tested directly, because take would swallow spaces inside the
        // string.
        while (position < document.size() && document[position] != '"')
        {
            // JSON forbids raw control characters in strings; without the cast, UTF-8 bytes could
            // compare as negative and be refused too.
            if ((unsigned char) document[position] < 0x20)
                return std::nullopt;

            if (document[position] == '\\')
            {
                if (++position >= document.size() || ! isOneOf (document[position], "\"\\/bfnrtu"))
                    return std::nullopt;
                if (document[position] == 'u' && (position += 4) >= document.size())
                    return std::nullopt;
            }

            text += document[position++];
        }

        if (position >= document.size())
            return std::nullopt;

        ++position;
        return text;
    }

    std::optional<Value> readValue()
    {
        skipSpace();
        Value value;

        if (position >= document.size())
            return std::nullopt;

        const auto c = document[position];

        if (c == '"')
        {
            auto text = readString();
            if (! text)
                return std::nullopt;
            value.kind = Value::Kind::string;
            value.text = *text;
        }
        else if (c == '[')
        {
            ++position;
            value.kind = Value::Kind::array;

            if (! take (']'))
            {
                // A comma obliges another item: for [1,] the second readValue meets the closing
                // bracket, matches no branch and fails in the number scan.
                do
                {
                    auto item = readValue();
                    if (! item)
                        return std::nullopt;
                    value.items.push_back (*item);
                } while (take (','));

                if (! take (']'))
                    return std::nullopt;
            }
        }
        else if (c == '{')
        {
            ++position;
            value.kind = Value::Kind::object;

            if (! take ('}'))
            {
                do
                {
                    auto name = readString();
                    if (! name || ! take (':'))
                        return std::nullopt;
                    auto member = readValue();
                    if (! member)
                        return std::nullopt;
                    value.members.emplace_back (*name, *member);
                } while (take (','));

                if (! take ('}'))
                    return std::nullopt;
            }
        }
        else if (takeWord ("true") || takeWord ("false"))
        {
            value.kind = Value::Kind::boolean;
        }
        else if (takeWord ("null"))
        {
            value.kind = Value::Kind::null;
        }
        else
        {
            const auto start = position;
            while (position < document.size() && isOneOf (document[position], "+-.0123456789eE"))
                ++position;
            if (position == start)
                return std::nullopt;
            value.kind = Value::Kind::number;
        }

        return value;
    }

    // Held by reference, so the string must outlive the Reader; the returned Value has its own
    // copies.
    const std::string& document;
    std::size_t position = 0;
};

inline std::string compatibilityError (const std::string& document)
{
    const auto root = Reader (document).readDocument();

    if (! root)
        return "not JSON";

    if (root->kind != Value::Kind::array)
        return "Expect Array here";

    // An empty array has no entry to fail and is accepted.
    for (const auto& entry : root->items)
    {
        if (entry.kind != Value::Kind::object)
            return "Expect Object here";

        std::string newCid;
        std::vector<std::string> oldCids;

        for (const auto& [name, member] : entry.members)
        {
            if (name == "New")
            {
                if (member.kind != Value::Kind::string)
                    return "Expect a String here";
                // A repeated New replaces the earlier one, while repeated Old lists add up in
                // oldCids.
                newCid = member.text;
            }
            else if (name == "Old")
            {
                if (member.kind != Value::Kind::array)
                    return "Expect Array here";

                for (const auto& old : member.items)
                {
                    if (old.kind != Value::Kind::string)
                        return "Expect a String here";
                    oldCids.push_back (old.text);
                }
            }
        }

        // Tested after all members, so key order is free. A wrong type is reported first: {"Old":
        // 3} gives "Expect Array here" although New is missing too.
        if (newCid.empty())
            return "Expect New CID here";

        if (oldCids.empty())
            return "Expect Old CID here";
    }

    return {};
}
} // namespace corvalin::host::json
