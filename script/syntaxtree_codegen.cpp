// Code generation: what each syntax tree node emits as intermediate code, in
// which order. The order decides what scripts see: evaluation is left to
// right, every expression result goes through a new temporary, `and` and `or`
// evaluate both operands, a switch runs every case whose value matches, and
// call arguments are stored straight into the argument slots.
#include "script/syntaxtree.h"

#include "script/intermediate.h"

// statement_list: each statement on its own temporaries, after a line operation.
Symbol* StatementListNode::CreateIntermediate(IntermediateCode* ic, Symbol* operand) {
  for (int i = 0; i < mvChildren.count; ++i) {
    SyntaxTreeNode* statement = mvChildren.items[i];
    ic->StartStatement();
    ic->Add(IOP_LINE, statement->line, nullptr, nullptr, nullptr);
    statement->Generate(ic, operand);
  }
  return nullptr;
}

Symbol* NodeListNode::CreateIntermediate(IntermediateCode* ic, Symbol* operand) {
  for (int i = 0; i < mvChildren.count; ++i) mvChildren.items[i]->Generate(ic, operand);
  return nullptr;
}

Symbol* ExpListNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  for (int i = 0; i < mvChildren.count; ++i) {
    Symbol* v = mvChildren.items[i]->Generate(ic, nullptr);
    ic->Add(IOP_MOVE, v, ic->GetNewParam());
  }
  return nullptr;
}

// function: every function ends by returning nil.
Symbol* FunctionNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  ArenaArray<Symbol*>* params = mpParams->GetSymbolArray();
  ic->StartFunction(mpName, params->items, params->count, mvLocals.items, mvLocals.count, definitionLine);
  mpBody->Generate(ic, nullptr);
  ic->Add(IOP_RETURN, nullptr);
  ic->EndFunction();
  return nullptr;
}

Symbol* TableInitNode::CreateIntermediate(IntermediateCode* ic, Symbol* table) {
  Symbol* v = mpValue->Generate(ic, nullptr);
  ic->Add(IOP_SETFIELD, table, mpField, v);
  return nullptr;
}

// The source is evaluated before any part of the target.
Symbol* AssignStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  Symbol* v = mpSource->Generate(ic, nullptr);
  mpTarget->Generate(ic, v);
  return nullptr;
}

Symbol* IfStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  IntOpcode* elseLabel = ic->NewLabel();
  Symbol* c = mpCondition->Generate(ic, nullptr);
  ic->AddJump(IOP_JUMPIFFALSE, elseLabel, c);
  mpBlock->Generate(ic, nullptr);
  if (mpElse != nullptr) {
    IntOpcode* endLabel = ic->NewLabel();
    ic->AddJump(IOP_JUMP, endLabel);
    if (elseLabel) ic->Add(elseLabel);
    mpElse->Generate(ic, nullptr);
    if (endLabel) ic->Add(endLabel);
  } else if (elseLabel) {
    ic->Add(elseLabel);
  }
  return nullptr;
}

Symbol* WhileStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  IntOpcode* endLabel = ic->NewLabel();
  IntOpcode* topLabel = ic->NewLabel();
  if (topLabel) ic->Add(topLabel);
  Symbol* c = mpCondition->Generate(ic, nullptr);
  ic->AddJump(IOP_JUMPIFFALSE, endLabel, c);
  mpBlock->Generate(ic, nullptr);
  ic->AddJump(IOP_JUMP, topLabel);
  if (endLabel) ic->Add(endLabel);
  return nullptr;
}

// The block runs at least once and repeats while the condition is false.
Symbol* RepeatStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  IntOpcode* topLabel = ic->NewLabel();
  if (topLabel) ic->Add(topLabel);
  mpBlock->Generate(ic, nullptr);
  Symbol* c = mpCondition->Generate(ic, nullptr);
  ic->AddJump(IOP_JUMPIFFALSE, topLabel, c);
  return nullptr;
}

// The limit is evaluated once, the step is always +1, and the loop runs while
// index <= limit; the index keeps its last value after the loop.
Symbol* ForStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  IntOpcode* endLabel = ic->NewLabel();
  IntOpcode* topLabel = ic->NewLabel();
  Symbol* s = mpStart->Generate(ic, nullptr);
  Symbol* e = mpEnd->Generate(ic, nullptr);
  ic->Add(IOP_MOVE, s, mpIndex);
  ic->Add(IOP_MOVE, e, mpLimit);
  if (topLabel) ic->Add(topLabel);
  Symbol* t = ic->GetNewTemp();
  ic->Add(IOP_GT, mpIndex, mpLimit, t);
  ic->AddJump(IOP_JUMPIFTRUE, endLabel, t);
  mpBlock->Generate(ic, nullptr);
  ic->Add(IOP_ADD, mpIndex, ic->GetOne(), mpIndex);
  ic->AddJump(IOP_JUMP, topLabel);
  if (endLabel) ic->Add(endLabel);
  return nullptr;
}

// The iterator becomes nil after the last value, which ends the loop.
Symbol* ForEachStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  IntOpcode* endLabel = ic->NewLabel();
  IntOpcode* topLabel = ic->NewLabel();
  Symbol* t = mpTable->Generate(ic, nullptr);
  ic->Add(IOP_FOREACHSTART, mpIterator, t, mpVariable);
  if (topLabel) ic->Add(topLabel);
  ic->AddJump(IOP_JUMPIFFALSE, endLabel, mpIterator);
  mpBlock->Generate(ic, nullptr);
  ic->Add(IOP_FOREACHNEXT, mpIterator, mpVariable);
  ic->AddJump(IOP_JUMP, topLabel);
  if (endLabel) ic->Add(endLabel);
  return nullptr;
}

Symbol* SwitchStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  Symbol* v = mpValue->Generate(ic, nullptr);
  ic->Add(IOP_MOVE, v, mpVariable);
  mpCases->Generate(ic, mpVariable);
  return nullptr;
}

// No break and no default: every case whose value equals the switch value
// runs, in source order.
Symbol* CaseBlockNode::CreateIntermediate(IntermediateCode* ic, Symbol* switchVariable) {
  IntOpcode* nextLabel = ic->NewLabel();
  Symbol* c = mpValue->Generate(ic, nullptr);
  Symbol* t = ic->GetNewTemp();
  ic->Add(IOP_EQ, c, switchVariable, t);
  ic->AddJump(IOP_JUMPIFFALSE, nextLabel, t);
  mpBlock->Generate(ic, nullptr);
  if (nextLabel) ic->Add(nextLabel);
  return nullptr;
}

Symbol* ReturnStatementNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  Symbol* v = mpValue ? mpValue->Generate(ic, nullptr) : nullptr;
  ic->Add(IOP_RETURN, v);
  return nullptr;
}

// Arguments go straight into the argument slots, so a call nested in an
// argument list takes the slots above those already filled, and frees them
// again once it returns.
Symbol* FunctionCallNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  const int keptCounter = ic->GetParamCounter();
  Symbol* first = ic->GetCurrentParam();
  int count = mpArgs->GetNumNodes();
  if (mpThis != nullptr) {
    Symbol* v = mpThis->Generate(ic, nullptr);
    ic->Add(IOP_MOVE, v, ic->GetNewParam());
    ++count;
  }
  mpArgs->Generate(ic, nullptr);
  Symbol* f = mpFunction->Generate(ic, nullptr);
  Symbol* r = ic->GetNewTemp();
  ic->Add(IOP_CALL, count, f, first, r);
  ic->SetParamCounter(keptCounter);
  return r;
}

// Read: the symbol itself; whether it is a slot, a global or a constant is
// settled when the operation is translated. Target: a move into it.
Symbol* IdentifierVarNode::CreateIntermediate(IntermediateCode* ic, Symbol* operand) {
  if (mvNumRets != 0) return mpSymbol;
  ic->Add(IOP_MOVE, operand, mpSymbol);
  return nullptr;
}

Symbol* TableIndexVarNode::CreateIntermediate(IntermediateCode* ic, Symbol* operand) {
  Symbol* t = mpTable->Generate(ic, nullptr);
  if (mvNumRets != 0) {
    Symbol* r = ic->GetNewTemp();
    if (mpField != nullptr) {
      ic->Add(IOP_GETFIELD, t, mpField, r);
    } else {
      Symbol* k = mpKey->Generate(ic, nullptr);
      ic->Add(IOP_GETINDEX, t, k, r);
    }
    return r;
  }
  if (mpField != nullptr) {
    ic->Add(IOP_SETFIELD, t, mpField, operand);
  } else {
    Symbol* k = mpKey->Generate(ic, nullptr);
    ic->Add(IOP_SETINDEX, t, k, operand);
  }
  return nullptr;
}

Symbol* NilExpNode::CreateIntermediate(IntermediateCode* ic, Symbol*) { return ic->GetNil(); }

Symbol* BoolExpNode::CreateIntermediate(IntermediateCode* ic, Symbol*) { return ic->GetBool(mvValue); }

// Entries are evaluated and stored in source order.
Symbol* NewTableExpNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  Symbol* r = ic->GetNewTemp();
  ic->Add(IOP_NEWTABLE, r);
  mpInits->Generate(ic, r);
  return r;
}

Symbol* NotExpNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  Symbol* v = mpOperand->Generate(ic, nullptr);
  Symbol* r = ic->GetNewTemp();
  ic->Add(IOP_NOT, v, r);
  return r;
}

Symbol* BinaryOpExpNode::CreateIntermediate(IntermediateCode* ic, Symbol*) {
  Symbol* a = mpLeft->Generate(ic, nullptr);
  Symbol* b = mpRight->Generate(ic, nullptr);
  Symbol* r = ic->GetNewTemp();
  ic->Add(Operation(), a, b, r);
  return r;
}
