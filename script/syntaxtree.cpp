/*
 * Holds the parts of the tree that emit no operations themselves: the growth of child lists in the
 * arena, the base class defaults, the depth-guarded step into a child, and the console dump.
 * Generate brackets the virtual CreateIntermediate with the nesting count kept in the shared
 * IntermediateCode. The dump recurses through Print: a node writes its own line, then passes its
 * parts to Child, which labels them and prints them further in.
 */
#include "script/syntaxtree.h"

#include <cstring>

#include "host/os.h"
#include "script/compilearena.h"

// Capacity runs 0, 4, 8, 16, so the fifth Add copies four items into room for eight. When the
// arena gives no storage the fields are left as they were and the earlier items stay usable. The
// bytewise copy suits only trivially copyable types, such as the pointers instantiated below.
template <class T>
bool ArenaArray<T>::Add(CompileArena* arena, T item) {
  if (count == capacity) {
    const int grown = capacity == 0 ? 4 : capacity * 2;
    T* storage = static_cast<T*>(arena->Alloc(sizeof(T) * static_cast<size_t>(grown)));
    if (storage == nullptr) return false;
    if (count > 0) std::memcpy(storage, items, sizeof(T) * static_cast<size_t>(count));
    items = storage;
    capacity = grown;
  }
  items[count++] = item;
  return true;
}

// The body of Add is visible only here, so other files can link it just for the types listed; a
// new element type needs its own line.
template struct ArenaArray<Symbol*>;
template struct ArenaArray<SyntaxTreeNode*>;

// ---- Base behaviour ----

Symbol* SyntaxTreeNode::CreateIntermediate(IntermediateCode*, Symbol*) { return nullptr; }

Symbol* SyntaxTreeNode::Generate(IntermediateCode* ic, Symbol* operand) {
  // A refused level skips the child altogether, and LeaveNesting pairs only with an EnterNesting
  // that succeeded.
  if (!ic->EnterNesting()) return ic->GetNil();
  Symbol* result = CreateIntermediate(ic, operand);
  ic->LeaveNesting();
  return result;
}
// On a node class that does not override them, these calls are dropped silently, so a caller
// holding a base pointer gets no sign that nothing was stored.
void SyntaxTreeNode::AddNode(SyntaxTreeNode*) {}
void SyntaxTreeNode::AddSymbol(Symbol*) {}
ArenaArray<Symbol*>* SyntaxTreeNode::GetSymbolArray() { return nullptr; }
void SyntaxTreeNode::SetNumRets(int) {}
int SyntaxTreeNode::GetNumNodes() const { return 0; }
void SyntaxTreeNode::SetLocals(int, Symbol**) {}

// A node that cannot grow its list stops the compile through the arena's
// "ran out" state, which the compiler checks.
void NodeListNode::AddNode(SyntaxTreeNode* node) {
  if (node != nullptr) mvChildren.Add(mpArena, node);
}

void ParamListNode::AddSymbol(Symbol* symbol) { mvParams.Add(mpArena, symbol); }

// Appends to the list, so a second call adds to the locals of the first. Only the pointers are
// copied out of the caller's array.
void FunctionNode::SetLocals(int count, Symbol** locals) {
  for (int i = 0; i < count; ++i) mvLocals.Add(mpArena, locals[i]);
}

// ---- Dumps ----

namespace {

// Names and literal texts must come in as a or b, not as the format, so that a per cent sign in
// them prints as it is. Arguments the format does not use are ignored.
void Line(int indent, const char* format, const char* a = "", const char* b = "") {
  OSReport("%*s", indent, "");
  OSReport(format, a, b);
  OSReport("\n");
}

// Accepts null, so optional parts such as a missing else can be passed unchecked.
void Child(int indent, const char* field, const SyntaxTreeNode* node) {
  Line(indent, "%s:", field);
  if (node != nullptr)
    node->Print(indent + 3);
  else
    Line(indent + 3, "(none)");
}

const char* NameOf(const Symbol* s) { return s ? s->name : "(none)"; }

}  // namespace

// Name() is virtual, so derived lists that inherit this Print show their own class name. Items
// need no null check because AddNode drops null children.
void NodeListNode::Print(int indent) const {
  Line(indent, "%s", Name());
  for (int i = 0; i < mvChildren.count; ++i) mvChildren.items[i]->Print(indent + 3);
}

void ProgramNode::Print(int indent) const {
  char count[16];
  // Line takes only strings, so the number becomes text first; 16 bytes hold any 32-bit int with
  // its sign.
  std::snprintf(count, sizeof count, "%d", mvNumFunctions);
  Line(indent, "ProgramNode: %s functions", count);
}

void ParamListNode::Print(int indent) const {
  Line(indent, "ParamListNode");
  for (int i = 0; i < mvParams.count; ++i) Line(indent + 3, "%s", mvParams.items[i]->name);
}

void FunctionNode::Print(int indent) const {
  Line(indent, "FunctionNode %s", NameOf(mpName));
  Child(indent + 3, "parameters", mpParams);
  Child(indent + 3, "body", mpBody);
  Line(indent + 3, "locals:");
  for (int i = 0; i < mvLocals.count; ++i) Line(indent + 6, "%s", mvLocals.items[i]->name);
}

void TableInitNode::Print(int indent) const {
  Line(indent, "TableInitNode %s", NameOf(mpField));
  Child(indent + 3, "value", mpValue);
}

void AssignStatementNode::Print(int indent) const {
  Line(indent, "AssignStatementNode");
  Child(indent + 3, "target", mpTarget);
  Child(indent + 3, "source", mpSource);
}

// An elseif is a nested IfStatementNode in mpElse, so each link of a chain prints six columns
// further right: three for the label and three for the node.
void IfStatementNode::Print(int indent) const {
  Line(indent, "IfStatementNode");
  Child(indent + 3, "condition", mpCondition);
  Child(indent + 3, "then", mpBlock);
  Child(indent + 3, "else", mpElse);
}

void WhileStatementNode::Print(int indent) const {
  Line(indent, "WhileStatementNode");
  Child(indent + 3, "condition", mpCondition);
  Child(indent + 3, "block", mpBlock);
}

void RepeatStatementNode::Print(int indent) const {
  Line(indent, "RepeatStatementNode");
  Child(indent + 3, "block", mpBlock);
  Child(indent + 3, "until", mpCondition);
}

void ForStatementNode::Print(int indent) const {
  Line(indent, "ForStatementNode %s (limit %s)", NameOf(mpIndex), NameOf(mpLimit));
  Child(indent + 3, "start", mpStart);
  Child(indent + 3, "end", mpEnd);
  Child(indent + 3, "block", mpBlock);
}

void ForEachStatementNode::Print(int indent) const {
  Line(indent, "ForEachStatementNode %s (iterator %s)", NameOf(mpVariable), NameOf(mpIterator));
  Child(indent + 3, "table", mpTable);
  Child(indent + 3, "block", mpBlock);
}

void SwitchStatementNode::Print(int indent) const {
  Line(indent, "SwitchStatementNode (variable %s)", NameOf(mpVariable));
  Child(indent + 3, "value", mpValue);
  Child(indent + 3, "cases", mpCases);
}

void CaseBlockNode::Print(int indent) const {
  Line(indent, "CaseBlockNode");
  Child(indent + 3, "value", mpValue);
  Child(indent + 3, "block", mpBlock);
}

void ReturnStatementNode::Print(int indent) const {
  Line(indent, "ReturnStatementNode");
  Child(indent + 3, "value", mpValue);
}

void FunctionCallNode::Print(int indent) const {
  Line(indent, "FunctionCallNode");
  Child(indent + 3, "function", mpFunction);
  // The object is the same node as the table inside mpFunction, which has just been dumped, so a
  // note replaces a second copy of the subtree.
  if (mpThis != nullptr) Line(indent + 3, "this: the method's table");
  Child(indent + 3, "arguments", mpArgs);
}

void IdentifierVarNode::Print(int indent) const { Line(indent, "IdentifierVarNode %s", NameOf(mpSymbol)); }

// A null mpField marks the t[key] form, which prints the literal text [key] here and the key's own
// subtree below.
void TableIndexVarNode::Print(int indent) const {
  Line(indent, "TableIndexVarNode %s", mpField ? mpField->name : "[key]");
  Child(indent + 3, "table", mpTable);
  if (mpKey != nullptr) Child(indent + 3, "key", mpKey);
}

void NilExpNode::Print(int indent) const { Line(indent, "NilExpNode"); }

void BoolExpNode::Print(int indent) const { Line(indent, "BoolExpNode %s", mvValue ? "true" : "false"); }

void FloatExpNode::Print(int indent) const {
  char text[32];
  // %g keeps six significant digits, so 1234567 is shown as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(mpConstant->value.number));
  Line(indent, "FloatExpNode %s", text);
}

void StringExpNode::Print(int indent) const {
  // The text is null if SetStringValue could not copy it, and %s must not be given null.
  Line(indent, "StringExpNode \"%s\"", mpConstant->value.text ? mpConstant->value.text : "");
}

void UserdataExpNode::Print(int indent) const {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", mpConstant->value.word);
  Line(indent, "UserdataExpNode %s", text);
}

void NewTableExpNode::Print(int indent) const {
  Line(indent, "NewTableExpNode");
  Child(indent + 3, "entries", mpInits);
}

void NotExpNode::Print(int indent) const {
  Line(indent, "NotExpNode");
  Child(indent + 3, "operand", mpOperand);
}

// Serves all the classes made by TALMYR_BINARY_NODE, whose Name() returns the class name, such as
// AddExpNode.
void BinaryOpExpNode::Print(int indent) const {
  Line(indent, "%s", Name());
  Child(indent + 3, "left", mpLeft);
  Child(indent + 3, "right", mpRight);
}
