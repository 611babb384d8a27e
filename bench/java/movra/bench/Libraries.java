package movra.bench;

import com.google.common.base.CharMatcher;
import com.google.common.base.Joiner;
import com.google.common.base.Splitter;
import com.google.common.cache.Cache;
import com.google.common.cache.CacheBuilder;
import com.google.common.collect.HashBasedTable;
import com.google.common.collect.HashBiMap;
import com.google.common.collect.ImmutableList;
import com.google.common.collect.ImmutableSortedMap;
import com.google.common.collect.Iterables;
import com.google.common.collect.LinkedHashMultimap;
import com.google.common.collect.Ordering;
import com.google.common.collect.Range;
import com.google.common.collect.TreeRangeSet;
import com.google.common.hash.Hashing;
import com.google.common.io.BaseEncoding;
import com.google.common.primitives.Ints;
import java.nio.charset.StandardCharsets;
import org.apache.commons.lang3.ArrayUtils;
import org.apache.commons.lang3.StringUtils;
import org.apache.commons.lang3.builder.EqualsBuilder;
import org.apache.commons.lang3.builder.HashCodeBuilder;
import org.apache.commons.lang3.builder.ToStringBuilder;
import org.apache.commons.lang3.builder.ToStringStyle;
import org.apache.commons.lang3.math.NumberUtils;
import org.apache.commons.lang3.text.WordUtils;
import org.apache.commons.lang3.time.DurationFormatUtils;

/** A small program over guava and commons-lang3 that loads a few hundred of their classes, then prints one line. */
public final class Libraries {
    private Libraries() {}

    public static void main(String[] args) {
        ImmutableList<String> words = ImmutableList.copyOf(Splitter.on(',').trimResults().split("delta, alpha, charlie, bravo"));
        LinkedHashMultimap<Integer, String> byLength = LinkedHashMultimap.create();
        words.forEach(word -> byLength.put(word.length(), word));
        HashBasedTable<String, Integer, Boolean> table = HashBasedTable.create();
        table.put(words.get(0), 1, true);
        HashBiMap<String, Integer> ids = HashBiMap.create();
        ids.put("one", 1);
        Cache<String, String> cache = CacheBuilder.newBuilder().maximumSize(16).build();
        cache.put("key", "value");
        TreeRangeSet<Integer> ranges = TreeRangeSet.create();
        ranges.add(Range.closed(1, 5));
        ranges.add(Range.open(7, 9));
        String sorted = Joiner.on(' ').join(Ordering.natural().sortedCopy(words));
        ImmutableSortedMap<String, Integer> lengths = ImmutableSortedMap.copyOf(ids);
        String hash = Hashing.sha256().hashString(sorted, StandardCharsets.UTF_8).toString();
        String encoded = BaseEncoding.base64().encode(sorted.getBytes(StandardCharsets.UTF_8));
        int[] numbers = ArrayUtils.addAll(Ints.toArray(byLength.keySet()), NumberUtils.toInt("42"));
        String summary = new ToStringBuilder(numbers, ToStringStyle.SHORT_PREFIX_STYLE)
                .append("words", WordUtils.capitalize(sorted))
                .append("digits", CharMatcher.inRange('0', '9').countIn(hash))
                .append("equal", new EqualsBuilder().append(words, words).isEquals())
                .append("hash", new HashCodeBuilder().append(lengths).toHashCode() != 0)
                .append("ranges", ranges.asRanges().size())
                .append("last", Iterables.getLast(words))
                .append("took", DurationFormatUtils.formatDurationHMS(12))
                .append("cached", cache.getIfPresent("key"))
                .append("table", table.size())
                .toString();
        System.out.println(StringUtils.abbreviate(summary, 200) + " " + encoded.length() + " " + ArrayUtils.toString(numbers));
    }
}
