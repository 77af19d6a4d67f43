// The program's main, run to its end, as a promise of its exit status.
//
// The program is built with Asyncify: when it waits for a key or a line, its
// main is suspended and _main returns at once, with no status yet; the
// program goes on when the promise that the page's host handed it is kept.
// So the value _main returns is the exit status only when main never waited;
// otherwise the status comes from Asyncify.whenDone(), kept when the main
// that was suspended ends.
export function exitStatus(program) {
    const status = program._main();
    return program.Asyncify.currData ? program.Asyncify.whenDone() : Promise.resolve(status);
}
