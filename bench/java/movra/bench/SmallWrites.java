package movra.bench;

// Writes args[0] short lines to standard output, each its own write (println flushes), padded to args[1]
// characters when given: the output a chatty program sends through the log.
public class SmallWrites {
    public static void main(String[] args) {
        int lines = Integer.parseInt(args[0]);
        int width = args.length > 1 ? Integer.parseInt(args[1]) : 0;
        for (int i = 1; i <= lines; ++i) {
            String line = "line " + i + " ";
            System.out.println(line + "x".repeat(Math.max(0, width - line.length())));
        }
    }
}
