/* The floor for chisei's benchmark: the least a C program can do to read
   the same answers and write the same bytes, one write per line. No terminal
   handling, no checks beyond the answer rules. */
#include <unistd.h>

/* Its texts, as chisei writes them: intro, questions, last_options, results,
   tally_labels and profiles, made from the quiz's own source by
   bench/floor_texts.cpp (bench/run does). */
#include "floor_texts.h"

static char in[4096];
static long in_pos, in_len;

static void put(const char *s)
{
    const char *e = s;
    while (*e)
        e++;
    write(1, s, (size_t)(e - s));
}

/* Writes a text of several lines one line at a time. */
static void put_lines(const char *s)
{
    while (*s) {
        const char *e = s;
        while (*e != '\n')
            e++;
        write(1, s, (size_t)(e - s + 1));
        s = e + 1;
    }
}

static int next(void)
{
    if (in_pos == in_len) {
        in_len = read(0, in, sizeof in);
        in_pos = 0;
        if (in_len <= 0)
            return -1;
    }
    return (unsigned char)in[in_pos++];
}

int main(void)
{
    int cont[5] = {0}, k, i, ch, top = 0, len;
    const char *p;
    char line[64];
    for (i = 0; i < 6; i++)
        put(intro[i]);
    for (k = 0; k < 8; k++) {
        do {
            for (i = 0; i < 7; i++)
                put(questions[k][i]);
            put(last_options[k]);
            do
                ch = next();
            while (ch == ' ' || (ch >= '\t' && ch <= '\r'));
            if (ch < 0)
                return 1;
        } while (ch < 'a' || ch > 'e');
        cont[ch - 'a']++;
    }
    for (i = 0; i < 5; i++)
        if (cont[i] > top)
            top = cont[i];
    put_lines(results);
    for (i = 0, len = 0; i < 5; i++) {
        for (p = tally_labels[i]; *p; p++)
            line[len++] = *p;
        line[len++] = (char)('0' + cont[i]);
    }
    line[len++] = '\n';
    write(1, line, (size_t)len);
    for (i = 0; i < 5; i++)
        if (cont[i] == top)
            put_lines(profiles[i]);
    return 0;
}
