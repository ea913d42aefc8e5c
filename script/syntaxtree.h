// The syntax tree of a Talmyr file. The parser builds it out of the node
// classes below; code generation walks it once through each node's
// CreateIntermediate (syntaxtree_codegen.cpp).
//
// Nodes are placed in the compile's node arena and refer to their children
// and to symbols by plain pointers; the arena releases them all at once, so
// nothing is freed twice (a method call's object is both the first argument
// and the table of the method) and nodes built before a syntax error are not
// lost. Each function is turned into intermediate code as soon as it has been
// parsed and its nodes are released then, so a file never holds more than
// one function's tree: the program node only counts its functions.
#pragma once

#include "script/intermediate.h"
#include "script/symboltable.h"

class CompileArena;

// A growable array in a compile arena (its old storage stays in the arena).
template <class T>
struct ArenaArray {
  T* items = nullptr;
  int count = 0;
  int capacity = 0;

  bool Add(CompileArena* arena, T item);
};

class SyntaxTreeNode {
 public:
  virtual ~SyntaxTreeNode() = default;
  // An indented dump of the subtree on the console, one line per node and
  // field, each level three spaces further in. A debugging aid.
  virtual void Print(int indent) const = 0;
  // Emits the node's operations; for an expression returns the symbol that
  // holds its value, for a var used as a target stores operand into it.
  virtual Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand);
  // CreateIntermediate of a child: code generation recurses once per level of
  // nesting, so a level past IntermediateCode::kMaxNesting refuses the file
  // (with the statement's line) instead of running out of native stack.
  Symbol* Generate(IntermediateCode* ic, Symbol* operand);
  virtual void AddNode(SyntaxTreeNode* node);
  virtual void AddSymbol(Symbol* symbol);
  virtual ArenaArray<Symbol*>* GetSymbolArray();
  virtual void SetNumRets(int n);
  virtual int GetNumNodes() const;
  virtual void SetLocals(int count, Symbol** locals);

  int line = -1;  // set by the parser for statements
};

class NodeListNode : public SyntaxTreeNode {
 public:
  explicit NodeListNode(CompileArena* arena) : mpArena(arena) {}
  void Print(int indent) const override;
  // Each child in order, with the same operand.
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;
  void AddNode(SyntaxTreeNode* node) override;  // a null child is ignored
  int GetNumNodes() const override { return mvChildren.count; }
  SyntaxTreeNode* GetNode(int i) const { return mvChildren.items[i]; }

 protected:
  virtual const char* Name() const { return "NodeListNode"; }
  CompileArena* mpArena;
  ArenaArray<SyntaxTreeNode*> mvChildren;
};

// The file: its functions are compiled one by one as the parser finishes
// them, so the program node keeps only their number.
class ProgramNode : public NodeListNode {
 public:
  using NodeListNode::NodeListNode;
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode*, Symbol*) override { return nullptr; }
  void AddNode(SyntaxTreeNode* node) override {
    if (node != nullptr) ++mvNumFunctions;
  }
  int GetNumNodes() const override { return mvNumFunctions; }

 private:
  int mvNumFunctions = 0;
};

class StatementListNode : public NodeListNode {
 public:
  using NodeListNode::NodeListNode;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 protected:
  const char* Name() const override { return "StatementListNode"; }
};

class ExpListNode : public NodeListNode {
 public:
  using NodeListNode::NodeListNode;
  // Stores each argument into the next call-argument slot.
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 protected:
  const char* Name() const override { return "ExpListNode"; }
};

class TableInitListNode : public NodeListNode {
 public:
  using NodeListNode::NodeListNode;

 protected:
  const char* Name() const override { return "TableInitListNode"; }
};

class CaseBlockListNode : public NodeListNode {
 public:
  using NodeListNode::NodeListNode;

 protected:
  const char* Name() const override { return "CaseBlockListNode"; }
};

class ParamListNode : public SyntaxTreeNode {
 public:
  explicit ParamListNode(CompileArena* arena) : mpArena(arena) {}
  void Print(int indent) const override;
  void AddSymbol(Symbol* symbol) override;
  ArenaArray<Symbol*>* GetSymbolArray() override { return &mvParams; }

 private:
  CompileArena* mpArena;
  ArenaArray<Symbol*> mvParams;
};

class FunctionNode : public SyntaxTreeNode {
 public:
  FunctionNode(CompileArena* arena, Symbol* name, ParamListNode* params, StatementListNode* body)
      : mpArena(arena), mpName(name), mpParams(params), mpBody(body) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;
  void SetLocals(int count, Symbol** locals) override;
  // The line of the definition, for messages about the whole function.
  int definitionLine = -1;

 private:
  CompileArena* mpArena;
  Symbol* mpName;
  ParamListNode* mpParams;
  StatementListNode* mpBody;
  ArenaArray<Symbol*> mvLocals;
};

class TableInitNode : public SyntaxTreeNode {
 public:
  TableInitNode(Symbol* field, SyntaxTreeNode* value) : mpField(field), mpValue(value) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* table) override;

 private:
  Symbol* mpField;
  SyntaxTreeNode* mpValue;
};

class AssignStatementNode : public SyntaxTreeNode {
 public:
  AssignStatementNode(SyntaxTreeNode* target, SyntaxTreeNode* source) : mpTarget(target), mpSource(source) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  SyntaxTreeNode* mpTarget;
  SyntaxTreeNode* mpSource;
};

class IfStatementNode : public SyntaxTreeNode {
 public:
  // elsePart: a statement list, a nested IfStatementNode for "elseif", or null.
  IfStatementNode(SyntaxTreeNode* condition, SyntaxTreeNode* block, SyntaxTreeNode* elsePart)
      : mpCondition(condition), mpBlock(block), mpElse(elsePart) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;
  SyntaxTreeNode* GetElse() const { return mpElse; }

 private:
  SyntaxTreeNode* mpCondition;
  SyntaxTreeNode* mpBlock;
  SyntaxTreeNode* mpElse;
};

class WhileStatementNode : public SyntaxTreeNode {
 public:
  WhileStatementNode(SyntaxTreeNode* condition, SyntaxTreeNode* block) : mpCondition(condition), mpBlock(block) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  SyntaxTreeNode* mpCondition;
  SyntaxTreeNode* mpBlock;
};

class RepeatStatementNode : public SyntaxTreeNode {
 public:
  RepeatStatementNode(SyntaxTreeNode* block, SyntaxTreeNode* condition) : mpBlock(block), mpCondition(condition) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  SyntaxTreeNode* mpBlock;
  SyntaxTreeNode* mpCondition;
};

class ForStatementNode : public SyntaxTreeNode {
 public:
  ForStatementNode(Symbol* index, Symbol* limit, SyntaxTreeNode* start, SyntaxTreeNode* end, SyntaxTreeNode* block)
      : mpIndex(index), mpLimit(limit), mpStart(start), mpEnd(end), mpBlock(block) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  Symbol* mpIndex;
  Symbol* mpLimit;  // hidden local holding the end value
  SyntaxTreeNode* mpStart;
  SyntaxTreeNode* mpEnd;
  SyntaxTreeNode* mpBlock;
};

class ForEachStatementNode : public SyntaxTreeNode {
 public:
  ForEachStatementNode(Symbol* variable, Symbol* iterator, SyntaxTreeNode* table, SyntaxTreeNode* block)
      : mpVariable(variable), mpIterator(iterator), mpTable(table), mpBlock(block) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  Symbol* mpVariable;
  Symbol* mpIterator;  // hidden local
  SyntaxTreeNode* mpTable;
  SyntaxTreeNode* mpBlock;
};

class SwitchStatementNode : public SyntaxTreeNode {
 public:
  SwitchStatementNode(SyntaxTreeNode* value, SyntaxTreeNode* cases, Symbol* variable)
      : mpValue(value), mpCases(cases), mpVariable(variable) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  SyntaxTreeNode* mpValue;
  SyntaxTreeNode* mpCases;  // CaseBlockListNode
  Symbol* mpVariable;       // hidden local holding the value
};

class CaseBlockNode : public SyntaxTreeNode {
 public:
  CaseBlockNode(SyntaxTreeNode* value, SyntaxTreeNode* block) : mpValue(value), mpBlock(block) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* switchVariable) override;

 private:
  SyntaxTreeNode* mpValue;
  SyntaxTreeNode* mpBlock;
};

class ReturnStatementNode : public SyntaxTreeNode {
 public:
  explicit ReturnStatementNode(SyntaxTreeNode* value) : mpValue(value) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  SyntaxTreeNode* mpValue;  // or null
};

class FunctionCallNode : public SyntaxTreeNode {
 public:
  // self: null for a plain call; for a method call the same node as the table
  // of the method's TableIndexVarNode, so it is evaluated twice.
  FunctionCallNode(SyntaxTreeNode* function, SyntaxTreeNode* self, SyntaxTreeNode* args)
      : mpFunction(function), mpThis(self), mpArgs(args) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;
  void SetNumRets(int n) override { mvNumRets = n; }

 private:
  SyntaxTreeNode* mpFunction;
  SyntaxTreeNode* mpThis;
  SyntaxTreeNode* mpArgs;  // ExpListNode
  int mvNumRets = 0;       // set, not read
};

class IdentifierVarNode : public SyntaxTreeNode {
 public:
  explicit IdentifierVarNode(Symbol* symbol) : mpSymbol(symbol) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;
  void SetNumRets(int n) override { mvNumRets = n; }

 private:
  Symbol* mpSymbol;
  int mvNumRets = 0;  // 0 as an assignment target, 1 when its value is read
};

class TableIndexVarNode : public SyntaxTreeNode {
 public:
  // t.name
  TableIndexVarNode(SyntaxTreeNode* table, Symbol* field) : mpTable(table), mpField(field) {}
  // t[key]
  TableIndexVarNode(SyntaxTreeNode* table, SyntaxTreeNode* key) : mpTable(table), mpKey(key) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;
  void SetNumRets(int n) override { mvNumRets = n; }

 private:
  SyntaxTreeNode* mpTable;
  SyntaxTreeNode* mpKey = nullptr;  // null for a named field
  Symbol* mpField = nullptr;        // null for an indexed field
  int mvNumRets = 0;
};

class NilExpNode : public SyntaxTreeNode {
 public:
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;
};

class BoolExpNode : public SyntaxTreeNode {
 public:
  explicit BoolExpNode(int value) : mvValue(value) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  int mvValue;
};

// A literal: its constant symbol is loaded where an operation uses it.
class ConstantExpNode : public SyntaxTreeNode {
 public:
  explicit ConstantExpNode(Symbol* constant) : mpConstant(constant) {}
  Symbol* CreateIntermediate(IntermediateCode*, Symbol*) override { return mpConstant; }

 protected:
  Symbol* mpConstant;
};

class FloatExpNode : public ConstantExpNode {
 public:
  using ConstantExpNode::ConstantExpNode;
  void Print(int indent) const override;
};

class StringExpNode : public ConstantExpNode {
 public:
  using ConstantExpNode::ConstantExpNode;
  void Print(int indent) const override;
};

class UserdataExpNode : public ConstantExpNode {
 public:
  using ConstantExpNode::ConstantExpNode;
  void Print(int indent) const override;
};

class NewTableExpNode : public SyntaxTreeNode {
 public:
  explicit NewTableExpNode(SyntaxTreeNode* inits) : mpInits(inits) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  SyntaxTreeNode* mpInits;  // TableInitListNode
};

class NotExpNode : public SyntaxTreeNode {
 public:
  explicit NotExpNode(SyntaxTreeNode* operand) : mpOperand(operand) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 private:
  SyntaxTreeNode* mpOperand;
};

// Both operands are always evaluated, left first: `and` and `or` do not
// short-circuit.
class BinaryOpExpNode : public SyntaxTreeNode {
 public:
  BinaryOpExpNode(SyntaxTreeNode* left, SyntaxTreeNode* right) : mpLeft(left), mpRight(right) {}
  void Print(int indent) const override;
  Symbol* CreateIntermediate(IntermediateCode* ic, Symbol* operand) override;

 protected:
  virtual int Operation() const = 0;  // the intermediate operation
  virtual const char* Name() const = 0;
  SyntaxTreeNode* mpLeft;
  SyntaxTreeNode* mpRight;
};

#define TALMYR_BINARY_NODE(ClassName, op)                          \
  class ClassName : public BinaryOpExpNode {                      \
   public:                                                        \
    using BinaryOpExpNode::BinaryOpExpNode;                       \
                                                                  \
   protected:                                                     \
    int Operation() const override { return op; }                 \
    const char* Name() const override { return #ClassName; }      \
  };

TALMYR_BINARY_NODE(AddExpNode, IOP_ADD)
TALMYR_BINARY_NODE(SubExpNode, IOP_SUB)
TALMYR_BINARY_NODE(MultExpNode, IOP_MUL)
TALMYR_BINARY_NODE(DivideExpNode, IOP_DIV)
TALMYR_BINARY_NODE(ConcatExpNode, IOP_CONCAT)
TALMYR_BINARY_NODE(EqualExpNode, IOP_EQ)
TALMYR_BINARY_NODE(NotEqualExpNode, IOP_NE)
TALMYR_BINARY_NODE(LessExpNode, IOP_LT)
TALMYR_BINARY_NODE(GreaterExpNode, IOP_GT)
TALMYR_BINARY_NODE(AndExpNode, IOP_AND)
TALMYR_BINARY_NODE(OrExpNode, IOP_OR)
#undef TALMYR_BINARY_NODE

class SyntaxTree {
 public:
  void SetRootNode(SyntaxTreeNode* node) { mpRoot = node; }
  SyntaxTreeNode* GetRootNode() const { return mpRoot; }
  void CreateIntermediate(IntermediateCode* ic) {
    if (mpRoot != nullptr) mpRoot->CreateIntermediate(ic, nullptr);
  }
  // The nodes themselves go with the compile's arena.
  void Flush() { mpRoot = nullptr; }

 private:
  SyntaxTreeNode* mpRoot = nullptr;
};
