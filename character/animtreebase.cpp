/*
 * Gives the root of the node classes harmless defaults, which report no notes and write no pose,
 * and releases the class tables of the skeletal animation, masker and transition nodes in one
 * call.
 */
#include "character/animtreebase.h"

#include "character/animtreemasker.h"
#include "character/animtreeskelanim.h"
#include "character/animtreetransition.h"

// The base node: nothing to advance, nothing to write.
int AnimTreeBase::Update(f32) { return 0; }
int AnimTreeBase::IsTemporaryNeeded() { return 0; }
void AnimTreeBase::SetDestBones(BoneArray*, BoneArray**, int, BoneArray*) {}
int AnimTreeBase::CalcBones(const f32*, int) { return 0; }

void AnimTree_DestroyTalmyrClasses() {
  AnimTreeSkelAnim::DestroyTalmyrClass();
  AnimTreeMasker::DestroyTalmyrClass();
  AnimTreeTransition::DestroyTalmyrClass();
}
