// The debug object menu: a developer menu of the world's objects. The
// released game has none; its calls stand at their places in the game world
// root's orders and do nothing.
#pragma once

class DebugObjMenu {
 public:
  static void Create() {}
  static void Destroy() {}
  static void Register() {}
  static void RegisterDefaultMenu() {}
  static void Update() {}
  static void Render() {}
};
