// tolvex-cli.exe prints every text as UTF-8, which a console shows right
// only when it gets it as UTF-16. While the program runs, what it prints
// to a console through standard output and error goes, in the order it is
// printed, through one pipe to a thread that writes it there with
// WriteConsoleW; output to a file or a pipe stays UTF-8 as it is. Windows
// only (console_output_win32.cpp).
#pragma once

// In main, before anything is printed.
void startConsoleOutput();

// Does standard error write to a console (through the pipe, once started)?
bool errorsGoToConsole();

// Shows what is still on its way and ends the thread: at exit, and before
// the process is ended at once (a console event). Whatever is printed
// after it is lost.
void finishConsoleOutput();
