#pragma once

#include <string>

#include "rcode/RCodeProgram.h"

// Reads a statement's words into what it does (its op, variable, values, condition, labels
// and numbers) by the forms of the model's R-CODE. The labels it names and the blocks it
// opens or closes are the program's to resolve. Empty when the words make a statement,
// otherwise why not.
std::string ShapeRCodeStatement(RCodeModel model, RCodeStatement& statement);
