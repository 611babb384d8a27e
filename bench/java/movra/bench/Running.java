package movra.bench;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

// The running copy of the single-instance figures: main(wait READY) writes READY and waits until a later start
// hands over "stop" (at most a minute); main with anything else returns at once.
public class Running {
    private static final CountDownLatch stop = new CountDownLatch(1);

    public static void secondInstance(String[] args) {
        if (args.length > 0 && args[0].equals("stop")) {
            stop.countDown();
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("wait")) {
            Files.writeString(Path.of(args[1]), "ready");
            stop.await(60, TimeUnit.SECONDS);
        }
    }
}
