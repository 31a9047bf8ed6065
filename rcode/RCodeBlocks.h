#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "rcode/RCodeProgram.h"

// Statements that open or close a block (CASE included): no CASE holds them and the
// console does not run them.
bool IsRCodeStructure(RCodeOp op);

// Matches a program's blocks as its statements are added: IF:...:THEN with its ELSE and
// ENDIF, and the four loops with their ends and their BREAKs, each statement learning where
// it goes on.
class RCodeBlocks {
  public:
    explicit RCodeBlocks(std::vector<RCodeStatement>& statements) : statements_(statements) {}

    // The statement just added at `index` opens, goes on with or closes a block, or breaks
    // out of loops. Empty when it fits, otherwise the ERROR line.
    std::string Add(int index);
    // At the program's end: the ERROR line of a block left open, or empty.
    std::string Finish() const;

  private:
    struct Block {
        RCodeOp op;
        int index;                // the opening statement
        int elseIndex = -1;       // IF ... THEN only
        std::vector<int> breaks;  // loops only: BREAKs that jump past the end
    };

    std::string Close(RCodeStatement& statement, int index);
    std::string Break(const RCodeStatement& statement, int index);

    std::vector<RCodeStatement>& statements_;
    std::vector<Block> blocks_;
};

// Gives every statement that goes to a label (GO, CALL, IF, JT and JF, ONCALL) the index of
// its labels' statements. Empty when every label is known, otherwise the ERROR line.
std::string ResolveRCodeLabels(std::vector<RCodeStatement>& statements,
                               const std::unordered_map<std::string, int>& labels);
