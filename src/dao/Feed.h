#pragma once
// Rows worked out in C++ handed to one statement at once: the statement reads them as the
// table feed(?1), columns c0, c1, ... in the order each row's cells were added (at most
// Feed::MaxColumns). One statement over many rows instead of one run per row.
//
//   dao::Feed rows(3);
//   rows.add(code); rows.add(month); rows.addNull();
//   db.executeFeed("INSERT INTO temp.Work SELECT c0, c1, c2 FROM feed(?1)", rows);
#include "runtime/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dao {

class Feed {
public:
    static constexpr int MaxColumns = 32;

    // Throws std::invalid_argument past MaxColumns.
    explicit Feed(int columns);

    int columns() const { return columns_; }
    // Complete rows added so far.
    size_t rows() const { return cells_.size() / size_t(columns_); }

    void add(int64_t whole);
    void add(const std::optional<int64_t>& wholeOrNull);
    void add(std::string_view text);
    void addNull();
    void add(double real);
    // A parameter value as a statement would bind it (Feed has no blobs: refused).
    void add(const Value& v);

    enum class Kind : uint8_t { Null, Whole, Real, Text };
    struct Cell {
        Kind kind = Kind::Null;
        int64_t whole = 0;       // a whole number, or the text's offset
        double real = 0;
        uint32_t length = 0;     // the text's length in bytes
    };
    const Cell& cell(size_t row, int column) const { return cells_[row * size_t(columns_) + size_t(column)]; }
    std::string_view text(const Cell& c) const { return std::string_view(texts_).substr(size_t(c.whole), c.length); }

private:
    int columns_;
    std::vector<Cell> cells_;
    std::string texts_;
};

namespace detail {
// Makes feed() known to a connection (done when a file is opened); SQLite's result code.
int registerFeed(sqlite3* db);
// Binds a feed as parameter `index` of a prepared statement.
void bindFeed(sqlite3_stmt* s, int index, const Feed& feed);
}

}
