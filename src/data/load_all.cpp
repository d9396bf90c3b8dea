/*
 * Resets the three databases and the common event list, then loads each from its BasicData file in
 * turn.
 */
#include "data/common_event.h"
#include "data/database.h"

void LoadAllDatabases() {
  SystemDb = Database();
  UserDb = Database();
  VariableDb = Database();
  CommonEvents = CommonEventList();
  SystemDb.Load("BasicData\\SysDataBase");
  UserDb.Load("BasicData\\DataBase");
  VariableDb.Load("BasicData\\CDataBase");
  CommonEvents.Load("BasicData\\CommonEvent.dat");
}
