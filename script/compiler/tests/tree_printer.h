// A compact text form of a syntax tree for golden files: one node per line, indented under its
// parent, with the child slot it sits in ("0:" .. "3:"); further nodes of a list follow at the
// same indentation. Each line gives the kind, the position and what the kind carries.
#pragma once

#include <string>

struct SyntaxNode;

std::string printTree(const SyntaxNode* list);
