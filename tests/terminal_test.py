# The quiz on a real (pseudo-)terminal: key waits, echo, line editing,
# signals, and the terminal's settings after every way out. CHISEI_PROGRAM
# names the program; a chisei.exe runs under wine, which makes the terminal
# its console, and plays the rows for wine's console instead.
#   CHISEI_PROGRAM=build/debug/chisei CHISEI_TERMINFO_KEYS=build/debug/tests/terminfo_keys \
#   /usr/bin/python3 -B -m pytest -p no:cacheprovider tests/terminal_test.py
import contextlib
import fcntl
import multiprocessing
import os
import pathlib
import re
import select
import signal
import subprocess
import sys
import tempfile
import termios
import time
import traceback
from dataclasses import dataclass

import pexpect
import pytest

PROGRAM = os.environ.get('CHISEI_PROGRAM', '')
WINE = PROGRAM.endswith('.exe')
native_only = pytest.mark.skipif(WINE, reason='for the Linux build')
DEADLINE = 10  # seconds
KEY_GAP = 0.05  # seconds: the most that chisei allows between the codes of one key
TIOCGPTPEER = 0x5441  # (Linux: the other end of a pseudo-terminal, opened)

START_PROMPT = b'(batti un tasto per iniziare)\r\n\r\n'
QUESTION_1 = 'Qual è il tuo piatto preferito?'.encode()
QUESTION_1_END = b'e) carogne putrefatte\r\n'
RESULTS_END = b'Sei uno scoiattolo!\r\n'  # answers abcdeabc
TALLIES = b'a= 2 b= 2 c= 2 d= 1 e= 1\r\n'
ALL_ANSWERS = b'abcdeabc\r'

# The settings of a new terminal, which are a login shell's: line editing,
# echo, the signal keys, DEL as erase.
master, slave = os.openpty()
AT_START = termios.tcgetattr(slave)
os.close(master), os.close(slave)

# The session leader, a minimal job-control shell: runs its arguments as its
# foreground job, in a process group of its own, with every signal at its
# default but the one it is told to leave ignored (0: none); writes the job's
# pid to the FIFO events, then each change of the job's state as a wait status.
LEADER = r'''
import os, resource, signal, sys
events, ignored, argv = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
pid = os.fork()
if pid == 0:
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    for sig in 'TTOU PIPE XFSZ INT QUIT TSTP HUP TERM'.split():
        signal.signal(getattr(signal, 'SIG' + sig), signal.SIG_DFL)
    if ignored:
        signal.signal(ignored, signal.SIG_IGN)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    os.execvp(argv[0], argv)
with open(events, 'w') as out:
    print(pid, file=out, flush=True)
    while True:
        status = os.waitpid(pid, os.WUNTRACED | os.WCONTINUED)[1]
        print(status, file=out, flush=True)
        if os.WIFEXITED(status) or os.WIFSIGNALED(status):
            break
'''


def as_drawn(raw):
    # wine's console draws what a program writes with cursor codes around
    # each write, ESC[K ESC[nC for a run of n spaces, and CR CR LF for a line end.
    spaces = re.sub(rb'\x1b\[(\d+)C', lambda m: b' ' * int(m[1]), raw)
    return re.sub(rb'\x1b\[[0-9;?]*[A-Za-z]', b'', spaces).replace(b'\r\r\n', b'\r\n')


def command(job, code_page, output_file):
    # chisei, or a shell script that runs it as $0; chisei.exe under wine,
    # through cmd when the console's code page is set first or the output
    # goes to a file.
    if not WINE:
        return ['sh', '-c', job, PROGRAM] if job else [PROGRAM]
    wine = ['setarch', os.uname().machine, '-R', 'wine']  # (setarch -R: see set_wine_environment in run.cpp)
    if not code_page and not output_file:
        return wine + [PROGRAM]
    run = 'Z:' + PROGRAM.replace('/', '\\') + (' >Z:' + output_file.replace('/', '\\') if output_file else '')
    return wine + ['cmd', '/c', f'chcp {code_page} >nul && {run}' if code_page else run]


class Session(contextlib.AbstractContextManager):
    # chisei on a fresh pseudo-terminal that is its controlling terminal, as
    # the foreground job of the leader above; under wine, code_page is the
    # console's (0: wine's own), to_file sends chisei's output to a file.
    def __init__(self, ignored=0, job=None, code_page=0, to_file=False):
        self.dir = tempfile.TemporaryDirectory(prefix='chisei-pty-')
        events = os.path.join(self.dir.name, 'events')
        os.mkfifo(events)
        self.events = os.open(events, os.O_RDONLY | os.O_NONBLOCK)
        self.output_file = os.path.join(self.dir.name, 'output') if to_file else None
        env = {'PATH': os.environ['PATH'], 'TERM': 'xterm'}
        if WINE:
            env.update(WINEPREFIX=os.path.join(os.path.dirname(PROGRAM), 'wineprefix'), LC_ALL='C.UTF-8',
                       WINEDEBUG='-all')
        self.child = pexpect.spawn(sys.executable, ['-c', LEADER, events, str(ignored),
                                                    *command(job, code_page, self.output_file)],
                                   env=env, dimensions=(40, 100))
        self.child.delaybeforesend = self.child.ptyproc.delayafterclose = 0  # (pexpect's pauses)
        self.tty = self.child.child_fd
        # The terminal's other end, open here too: its settings are read and
        # set there, and the screen can still be read once chisei has ended.
        self.peer = fcntl.ioctl(self.tty, TIOCGPTPEER, os.O_RDWR | os.O_NOCTTY)
        self.raw, self.pid, self.status, self.news = b'', None, None, b''
        while self.pid is None and self.pump(DEADLINE):
            pass
        assert self.pid, 'chisei did not start'

    def __exit__(self, *failed):
        self.close()

    def close(self):
        if self.pid and not self.ended():
            with contextlib.suppress(ProcessLookupError):  # (gone meanwhile)
                os.killpg(self.pid, signal.SIGKILL)  # the job, and what it started
            self.ends_within(DEADLINE)
        if self.ended():  # the leader ends as soon as it has said so: wait for it
            self.child.wait()
        self.child.close(force=True)
        os.close(self.events)
        os.close(self.peer)
        self.dir.cleanup()

    def pump(self, timeout):
        # Takes in what the screen and the leader have to say within timeout:
        # whether anything came.
        ready = select.select([self.tty, self.events], [], [], max(timeout, 0))[0]
        if self.tty in ready:
            self.raw += os.read(self.tty, 65536)
        if self.events in ready:
            self.news += os.read(self.events, 4096)
            *lines, self.news = self.news.split(b'\n')
            for line in lines:
                if self.pid is None:
                    self.pid = int(line)
                else:
                    self.status = int(line)
        return bool(ready)

    def type(self, keys):
        self.child.send(keys)

    def screen(self):
        # What the screen shows (under wine, as a terminal draws the
        # console's codes); with the output sent to a file, what it holds.
        if self.output_file:
            return pathlib.Path(self.output_file).read_bytes() if os.path.exists(self.output_file) else b''
        return as_drawn(self.raw) if WINE else self.raw

    def wait(self, done, seconds=DEADLINE, step=None):
        # Until done() or the time is up: whether done.
        end = time.monotonic() + seconds
        while not done():
            if time.monotonic() > end:
                return False
            self.pump(min(end - time.monotonic(), step or (0.02 if self.output_file else 1)))
        return True

    def wait_for(self, text, times=1):
        # Until the screen has shown text times.
        return self.wait(lambda: self.screen().count(text) >= times)

    def ended(self):
        return self.status is not None and (os.WIFEXITED(self.status) or os.WIFSIGNALED(self.status))

    def ends_within(self, seconds):
        return self.wait(self.ended, seconds)

    def exit_status(self):
        # chisei's exit status, or -signal if a signal ended it.
        assert self.ends_within(DEADLINE), b'chisei did not end; screen:\n' + self.screen()
        self.pump(0)
        return os.WEXITSTATUS(self.status) if os.WIFEXITED(self.status) else -os.WTERMSIG(self.status)

    def settings(self):
        return termios.tcgetattr(self.peer)

    def wait_echo(self, on):
        # Until echo is on (or off) while chisei runs.
        return self.wait(lambda: self.ended() or bool(self.settings()[3] & termios.ECHO) == on,
                         step=0.005) and not self.ended()

    def wait_restored(self):
        # wine puts the settings back a moment after the program has ended.
        return self.wait(lambda: self.settings() == AT_START, step=0.005)

    def bytes_read(self):
        # What chisei has read so far, in bytes (Linux counts them).
        return int(re.search(rb'rchar: (\d+)', pathlib.Path(f'/proc/{self.pid}/io').read_bytes())[1])

    def set(self, settings):
        termios.tcsetattr(self.peer, termios.TCSANOW, settings)

    def unread_input(self):
        # What the terminal holds that nobody has read (what a shell would
        # read next), once chisei has ended. Leaves it without line editing.
        raw = self.settings()
        raw[3] &= ~termios.ICANON
        raw[6][termios.VMIN] = raw[6][termios.VTIME] = 0
        self.set(raw)
        return b''.join(iter(lambda: os.read(self.peer, 4096), b''))


def table(*rows):
    # Rows for parametrize, each named by its first value.
    return [pytest.param(*row[1:], id=row[0]) for row in rows]


def at_the_wait(t, keys):
    # Once chisei waits for a key (echo goes off), keys.
    assert t.wait_echo(False), t.screen()
    t.type(keys)


def answer_all(t, question_1_shown=1, answers=ALL_ANSWERS):
    # The answers, once question 1 is shown (as many times as it is going to be before).
    assert t.wait_for(QUESTION_1_END, question_1_shown), t.screen()
    t.type(answers)
    assert t.wait_for(RESULTS_END), t.screen()


def finish(t, key='q'):
    # The final key ends the quiz, not a code left over from before. Natively
    # such a code would leave the key unread on the terminal. Wine's console
    # takes every key itself, so there the quiz must still be waiting half a
    # second after the results (a bound: a leftover code ends it at once).
    assert not (WINE and t.ends_within(0.5))
    at_the_wait(t, key)
    assert t.exit_status() == 0
    assert t.wait_restored()
    assert WINE or t.unread_input() == b''


@dataclass
class Key:
    name: str
    codes: bytes | str
    question_1_shown: int = 1  # 2 when a key after the start key reaches the answers
    early: bool = False  # typed before the prompt is shown
    later: str = ''  # the rest of the key, typed a little later
    code_page: int = 0  # under wine: the console's code page (0: wine's own)
    to_file: bool = False  # under wine: the output sent to a file
    answers: bytes | str = ALL_ANSWERS  # typed at question 1, answering all eight


# (Every key that terminals send as codes, at both waits: the terminfo test below.)
START_KEYS = [
    Key('letter', 'x'),
    Key('e_grave', 'è'),
    Key('e_grave_from_a_latin_1_terminal', b'\xe8'),  # begins a UTF-8 character, but is none
    Key('euro', '€'),
    Key('escape', '\x1b'),
    Key('space', ' '),
    Key('typed_before_the_prompt', 'k', early=True),
    Key('arrow_and_x_at_once', '\x1b[Ax'),  # as one key: the terminal sent them together
    Key('text_pasted', 'sabcdeabc\r', answers=''),  # a key, then the answers typed ahead
    Key('up_arrow_spread_out', '\x1b', later='[A'),  # as over a slow link
    Key('x_erased_at_question_1', 's', answers='x\x7fa\rbcdeabc\r'),  # the terminal edits the line
]

# The Windows build's _getch on wine's console: an extended key comes as two
# codes (0xE0 or 0 first), alpha as the single code 0xE0 (code page 437). The
# letters show on every code page; an a grave typed as the answer is one
# character, and no answer; sent to a file, the output is code page 850.
# After the start key, a line longer than the console read's buffer (512
# characters): blanks, and a wrong answer at its end.
WINE_KEYS = [
    Key('letter', 'x'),
    Key('up_arrow', '\x1b[A'),
    Key('home', '\x1b[H'),
    Key('delete', '\x1b[3~'),
    Key('alt_up', '\x1b[1;3A'),
    Key('e_grave', 'è'),
    Key('alpha_coded_0xe0', 'α'),
    *(Key(f'code_page_{page}', 'x', code_page=page) for page in (850, 437, 852, 866, 1252, 932, 65001)),
    *(Key(f'a_grave_answer_{page}', 'xà\r', 2, code_page=page) for page in (852, 65001)),
    *(Key(f'{name}_answer', f'x{letter}\r', 2)
      for name, letter in (('e_grave', 'è'), ('sharp_s', 'ß'), ('cyrillic_de', 'д'), ('emoji', '🐙'))),
    Key('long_line_at_question_1', 'x' + ' ' * 599 + 'x\r', 2),
    Key('up_and_enter_at_question_1', 'x', answers='\x1b[A\rabcdeabc\r'),
    Key('up_left_and_answers_at_question_1', 'x', answers='\x1b[A\x1b[Dabcdeabc\r'),
    Key('to_a_file_852', 'x', code_page=852, to_file=True),
]

# The lines with an accented letter, as the screen shows them.
ACCENTED = ['Alla fine apparirà il tuo profilo\r\n', 'Qual è il tuo piatto preferito?\r\n\r\na)',
            'Qual è il tuo programma preferito in tv?\r\n', 'a) mi si è rotto un tentacolo sciando\r\n',
            'Nella tua casa cosa non può mancare?\r\n']


@pytest.mark.parametrize('key', WINE_KEYS if WINE else START_KEYS, ids=lambda key: key.name)
def test_start_key_is_taken_whole_and_nothing_more(key):
    with Session(code_page=key.code_page, to_file=key.to_file) as t:
        if key.early:
            t.type(key.codes)
        else:
            assert t.wait_for(START_PROMPT) and t.wait_echo(False), t.screen()
            before, sent = t.bytes_read(), time.monotonic()
            t.type(key.codes)
            if key.later:  # once chisei has read the first code: the gap is its to time
                assert t.wait(lambda: t.bytes_read() > before, step=0.001)
                t.type(key.later)
                if time.monotonic() - sent >= KEY_GAP:
                    pytest.skip('the test itself stalled for longer than a key may be spread out')
        answer_all(t, key.question_1_shown, key.answers)
        lines = [line.encode('cp850' if key.to_file else 'utf-8') for line in ACCENTED]
        screen = t.screen()
        if key.early:  # the terminal echoes it wherever it lands, unless the wait has begun
            screen = screen.replace(key.codes.encode(), b'', 1)
        assert screen.count(lines[1]) == key.question_1_shown
        assert START_PROMPT + b'\r\n' + lines[1] in screen
        if key.to_file:  # every line end a CR LF
            assert screen.count(b'\n') == screen.count(b'\r\n')
        elif key.answers == ALL_ANSWERS:  # the echo of the answers
            assert QUESTION_1_END + b'abcdeabc\r\n' in screen
        for line in [TALLIES, *lines]:
            assert line in screen
        finish(t)


# The answer input ended at the keyboard (on a Windows console, by Ctrl-Z and
# Enter): the quiz stops after the question it left open (blocks shown in
# all), with status 1.
@pytest.mark.parametrize('keys, blocks', table(('at_the_start_of_a_line', '\x1a\r' if WINE else '\x04', 1),
                                               ('after_two_answers', 'ab\x1a\r' if WINE else 'ab\x04\x04', 3)))
def test_input_ended_after_the_question_left_open(keys, blocks):
    with Session() as t:
        at_the_wait(t, 'x')
        assert t.wait_for(QUESTION_1_END)
        if WINE:  # wine's console leaves the suspend key on the terminal: off
            settings = t.settings()
            settings[6][termios.VSUSP] = b'\0'  # (Linux's _POSIX_VDISABLE)
            t.set(settings)
        t.type(keys)
        assert t.exit_status() == 1
        t.wait_for(b'\r\ne) ', blocks)  # wine's console may draw the last one after the exit
        assert t.screen().count(b'\r\ne) ') == blocks
        assert t.wait_restored()


# A signal during a wait (at the start, or at_end) ends chisei the usual way
# (by the signal expected, 0: it goes on) and leaves the terminal as it was:
# sent by keys, or by kill; to chisei with a signal ignored, as by nohup; or
# to a script that runs chisei ($0), as its user would. Ctrl-C goes to the
# whole job, as from the terminal: the script ends there too. With the signal
# keys off, or Ctrl-C disabled, Ctrl-C and Ctrl-Space (NUL, which a disabled
# key is set to on Linux) are keys.
@native_only
@pytest.mark.parametrize('at_end, keys, sig, expected, ignored, job', table(
    ('ctrl_c_at_start', False, '\x03', 0, signal.SIGINT, 0, None),
    ('ctrl_c_at_end', True, '\x03', 0, signal.SIGINT, 0, None),
    ('ctrl_backslash_at_start', False, '\x1c', 0, signal.SIGQUIT, 0, None),
    ('sigterm_at_start', False, '', signal.SIGTERM, signal.SIGTERM, 0, None),
    ('sighup_at_start', False, '', signal.SIGHUP, signal.SIGHUP, 0, None),
    ('sigterm_at_end', True, '', signal.SIGTERM, signal.SIGTERM, 0, None),
    ('sighup_ignored_as_by_nohup', False, '', signal.SIGHUP, 0, signal.SIGHUP, None),
    ('ctrl_c_in_a_script', False, '\x03', 0, signal.SIGINT, 0, '"$0"; echo went on'),
    ('ctrl_c_with_the_signal_keys_off', False, '\x03', 0, 0, 0, 'stty -isig; "$0"; stty isig'),
    ('ctrl_space_with_ctrl_c_disabled', False, '\0', 0, 0, 0, 'stty intr undef; "$0"; stty intr ^C'),
))
def test_interrupted_restores_the_terminal(at_end, keys, sig, expected, ignored, job):
    with Session(ignored=ignored, job=job) as t:
        if at_end:
            at_the_wait(t, 's')
            answer_all(t)
        assert t.wait_echo(False)
        t.type(keys) if keys else os.kill(t.pid, sig)
        if expected == 0:  # the wait goes on (or the key started the quiz)
            assert not t.ends_within(0.1)
            if not keys:
                at_the_wait(t, 's')
            answer_all(t)
            finish(t)
            return
        assert t.exit_status() == -expected
        assert t.wait_restored()


# Stopped during a wait and continued: the wait goes on, without echo. By
# Ctrl-Z, chisei gives the shell its settings back itself; by SIGSTOP from
# outside, the shell puts them back.
@native_only
@pytest.mark.parametrize('keys', table(('ctrl_z', '\x1a'), ('sigstop', None)))
def test_stopped_then_continued_waits_again(keys):
    with Session() as t:
        assert t.wait_echo(False)
        t.type(keys) if keys else os.kill(t.pid, signal.SIGSTOP)
        assert t.wait(lambda: t.status is not None and os.WIFSTOPPED(t.status))
        if not keys:  # the shell puts its settings back
            t.set(AT_START)
        assert t.settings() == AT_START  # the shell has its terminal back
        os.kill(t.pid, signal.SIGCONT)
        at_the_wait(t, 's')  # waiting again, without echo
        answer_all(t)
        assert START_PROMPT + b'\r\n' + QUESTION_1 in t.screen()
        finish(t)


def taken_whole(keys):
    # Two keys at the two waits of one session: the start key adds nothing to
    # the answers (question 1 shown once, the results those of the answers),
    # and the final key ends the quiz and leaves nothing on the terminal for
    # the shell. What went wrong (the check that failed), or ''.
    try:
        with Session() as t:
            assert t.wait_for(START_PROMPT)
            at_the_wait(t, keys[0])
            answer_all(t)
            assert t.screen().count(QUESTION_1) == 1 and TALLIES in t.screen()
            finish(t, keys[1])
        return ''
    except AssertionError as failed:
        return traceback.extract_tb(failed.__traceback__)[-1].line


# Every key that a terminal of the terminfo database sends beginning with a
# control code (but for those that begin with a signal key, Ctrl-C, Ctrl-\ or
# Ctrl-Z, which send it), at each of the two key waits, in two sessions.
@native_only
def test_every_terminfo_key_is_taken_whole_at_both_key_waits():
    listed = subprocess.run([os.environ['CHISEI_TERMINFO_KEYS']], capture_output=True, check=True).stdout
    keys = [key for key in map(bytes.fromhex, listed.decode().split()) if key[0] not in b'\x03\x1c\x1a']
    assert len(keys) > 1000, 'the terminfo database: apt-get install ncurses-term'
    pairs = list(zip(keys, keys[1:] + keys[:1]))  # each key at the start wait, and at the final one
    # (Four sessions a CPU: a session spends most of its time in chisei's key gaps.)
    with multiprocessing.get_context('fork').Pool(4 * len(os.sched_getaffinity(0))) as pool:
        wrong = [f'{start!r}, then {final!r}: {what}'
                 for (start, final), what in zip(pairs, pool.map(taken_whole, pairs)) if what]
    assert not wrong, f'{len(wrong)} of {len(pairs)} sessions:\n' + '\n'.join(wrong)
