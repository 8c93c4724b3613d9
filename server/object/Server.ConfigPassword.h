// The passwords of the configuration file as the server and the control panel read them: kept
// enciphered with CryptPassword (the installation's scrambling key), so that the file never holds
// them in the clear.
#pragma once

#include <QString>

// The clear text of a stored value: deciphered, or the value as written when it is no enciphered
// password (a file written before the key was kept enciphered). An empty value is empty.
QString ReadConfigPasswordOrText(const QString& AStored);
