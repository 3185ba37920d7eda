@echo off
rem The shutdown program of Vantrel: the monitor runs it, hidden, at the first stage of a
rem power-fail shutdown (UPSProgram in VANTREL.INI) and waits while it runs, within its own
rem bounds. Put here what must happen before Windows ends, for example stopping a database.
rem The applications are asked to close afterwards, and Windows ends after them.
exit /b 0
