package movra.logtest;

// Writes numbered lines to standard output and error: args[0] lines of each (default 1), padded to args[1]
// characters (default none), then ends with System.exit(args[2]) when given.
public class Chatty {
    public static void main(String[] args) {
        int lines = args.length > 0 ? Integer.parseInt(args[0]) : 1;
        int width = args.length > 1 ? Integer.parseInt(args[1]) : 0;
        for (int i = 1; i <= lines; ++i) {
            String pad = "x".repeat(Math.max(0, width - 16));
            System.out.println("out line " + i + " " + pad);
            System.err.println("err line " + i + " " + pad);
        }
        if (args.length > 2) {
            System.exit(Integer.parseInt(args[2]));
        }
    }
}
