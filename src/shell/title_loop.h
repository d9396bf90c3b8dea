#pragma once
// The title/reset loop: every start of the game from its title (the first start, F12, the title command,
// the end of a replay, loading a replay) throws the game's state away and builds it afresh, then runs the
// scene object's frame handler until the run state changes. Run state 0 starts the next pass; -1 or a
// closed window leave the loop for shutdown.
class SceneObject;

// One pass up to the message loop: stops the sound, rebuilds the game-state objects, sets the run state to
// 1 and requests the start map. reloadDatabases: every pass but the first (start-up has just loaded them)
// reloads the databases and the common events first.
void BeginTitlePass(bool reloadDatabases);

// Runs passes until the run state is -1 or the window is closed.
void RunTitleResetLoop(SceneObject& scene);
