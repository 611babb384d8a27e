package movra.test;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;

// The program of the races around main's return: main(hold MS) returns after MS milliseconds; main with any
// other arguments returns after 300 ms. Each main and each secondInstance appends one line, "main <args>" or
// "second <args>", to the file that the system property relay.out names.
public class Relay {
    private static void record(String what, String[] args) throws Exception {
        String line = what + " " + String.join(" ", args) + "\n";
        Files.writeString(Path.of(System.getProperty("relay.out")), line, StandardCharsets.UTF_8,
                StandardOpenOption.CREATE, StandardOpenOption.APPEND);
    }

    public static void secondInstance(String[] args) throws Exception {
        record("second", args);
    }

    public static void main(String[] args) throws Exception {
        record("main", args);
        Thread.sleep(args.length == 2 && args[0].equals("hold") ? Long.parseLong(args[1]) : 300);
    }
}
