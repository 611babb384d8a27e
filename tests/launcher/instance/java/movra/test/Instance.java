package movra.test;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

// The single-instance test program. main(quick) returns at once; main(wait READY OUT) writes READY and waits until
// a later start hands it "stop" (at most a minute), appending each hand-over to OUT as "<working dir>|<args>".
public class Instance {
    private static final CountDownLatch stop = new CountDownLatch(1);
    private static Path out;

    public static void secondInstance(String[] args) throws Exception {
        String line = System.getProperty("movra.instance.dir") + "|" + String.join(" ", args) + "\n";
        Files.writeString(out, line, StandardCharsets.UTF_8, StandardOpenOption.CREATE, StandardOpenOption.APPEND);
        if (args.length > 0 && args[0].equals("stop")) {
            stop.countDown();
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 0 || args[0].equals("quick")) {
            System.out.println("started on its own");
            return;
        }
        out = Path.of(args[2]);
        Files.writeString(Path.of(args[1]), "ready");
        System.out.println(stop.await(60, TimeUnit.SECONDS) ? "stopped by a later start" : "not stopped");
    }
}
