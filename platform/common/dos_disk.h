// The DOS view of host folders: drive letters, the current drive and directory, names matched
// without regard to case, and DOS attributes.
#pragma once

class DosDisk;
