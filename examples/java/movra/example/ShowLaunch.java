package movra.example;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.util.TreeSet;

// The sample Java program: shows what MovraLauncher handed to it, its arguments and the settings of its .lap.
public class ShowLaunch {
    public static void main(String[] args) {
        PrintStream out =
            new PrintStream(new FileOutputStream(FileDescriptor.out), true, StandardCharsets.UTF_8);
        out.println("Started by MovraLauncher inside process " + ProcessHandle.current().pid());
        out.println("Arguments (" + args.length + "):");
        for (int i = 0; i < args.length; i++) {
            out.println("  [" + i + "] " + args[i]);
        }
        out.println("System properties set by MovraSample.lap:");
        for (String name : new TreeSet<>(System.getProperties().stringPropertyNames())) {
            if (name.startsWith("sample.")) {
                out.println("  " + name + " = " + System.getProperty(name));
            }
        }
        out.println("  process.id = " + System.getProperty("process.id"));
        out.println("  java.class.path = " + System.getProperty("java.class.path"));
        out.println("Java " + System.getProperty("java.version") + " from " + System.getProperty("java.home"));
        out.println("Largest heap: " + Runtime.getRuntime().maxMemory() / (1024 * 1024) + " MiB");
    }
}
