package movra.logtest;

import java.nio.file.Files;
import java.nio.file.Path;

// Writes args[0] numbered lines to standard output, each "line <n> " padded with x to args[1] characters and
// ended by a line feed, each in two writes (its first half, flushed, then the rest), so that the log's reads
// end mid-line. Then, when given: waits until the file args[2] exists ("-" waits for nothing) and writes
// args[3] more lines ("after <n>"); writes args[4] last, without a line end. Ends with "last line on
// standard error" on standard error unless args[4] is given.
public class Pieces {
    private static void lines(String prefix, int count, int width) {
        for (int i = 1; i <= count; ++i) {
            String head = prefix + " " + i + " ";
            String line = head + "x".repeat(Math.max(0, width - head.length()));
            System.out.print(line.substring(0, line.length() / 2));
            System.out.flush();
            System.out.print(line.substring(line.length() / 2) + "\n");
            System.out.flush();
        }
    }

    public static void main(String[] args) throws Exception {
        int width = Integer.parseInt(args[1]);
        lines("line", Integer.parseInt(args[0]), width);
        if (args.length > 3) {
            if (!args[2].equals("-")) {
                for (int i = 0; i < 1200 && !Files.exists(Path.of(args[2])); i++) {
                    Thread.sleep(50);
                }
            }
            lines("after", Integer.parseInt(args[3]), width);
        }
        if (args.length > 4) {
            System.out.print(args[4]);
            System.out.flush();
        } else {
            System.err.println("last line on standard error");
        }
    }
}
